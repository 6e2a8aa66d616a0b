// A PDF file taken apart for comparing two files whose streams may be deflated differently: its
// streams as stored, inflated, and what is left once their data, lengths and offsets are out.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <regex>
#include <string>
#include <vector>

namespace GeneratorTest {

// The deflated bytes inflated; "(not deflated)" when they are not a zlib stream.
inline std::string Inflate(const std::string& deflated)
{
    // A page of chart path is megabytes once inflated.
    for (std::size_t room = 1 << 20; room <= (std::size_t{1} << 28); room *= 4) {
        std::string out(room, '\0');
        uLongf size = static_cast<uLongf>(out.size());
        const int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(deflated.data()),
                                  static_cast<uLong>(deflated.size()));
        if (rc == Z_BUF_ERROR) continue;
        if (rc != Z_OK) break;
        out.resize(size);
        return out;
    }
    return "(not deflated)";
}

inline std::string WithoutCreationDate(const std::string& pdf)
{
    return std::regex_replace(pdf, std::regex(R"(/CreationDate \(D:[0-9Z+\-']*\))"), "");
}

// A file's streams as they are stored, in order.
inline std::vector<std::string> Streams(const std::string& pdf)
{
    std::vector<std::string> streams;
    for (std::size_t at = pdf.find(">>\nstream\n"); at != std::string::npos; at = pdf.find(">>\nstream\n", at + 1)) {
        const std::size_t start = at + 10;
        streams.push_back(pdf.substr(start, pdf.find("\nendstream\n", start) - start));
    }
    return streams;
}

// The file without its creation time and with every stream's data, every length and every offset
// taken out: what stays is the objects' dictionaries and the file's order of them.
inline std::string Skeleton(const std::string& pdf)
{
    std::string out = WithoutCreationDate(pdf);
    for (std::size_t at = out.find(">>\nstream\n"); at != std::string::npos; at = out.find(">>\nstream\n", at + 1)) {
        const std::size_t start = at + 10;
        out.erase(start, out.find("\nendstream\n", start) - start);
    }
    out = std::regex_replace(out, std::regex("/Length [0-9]+\n"), "/Length n\n");
    out = std::regex_replace(out, std::regex(" 0 obj\n   [0-9]+\nendobj"), " 0 obj\n   n\nendobj");
    out = std::regex_replace(out, std::regex("[0-9]{10} 00000 n"), "offset 00000 n");
    return std::regex_replace(out, std::regex("startxref\n[0-9]+"), "startxref\nn");
}

}  // namespace GeneratorTest
