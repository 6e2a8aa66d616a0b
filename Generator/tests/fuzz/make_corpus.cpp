// Writes the seed corpus of the picture fuzzer: small pictures of every decoded form, and the
// same files cut short.
#include "../TestFiles.h"

#include <cstdio>
#include <filesystem>
#include <string>

// Creates the folder named by its one argument, writes small JPEG, PNG, BMP and GIF pictures into
// it, then adds copies of some of them cut to half their length. The pictures must be written
// first, because the copies are made from them.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: picture_make_corpus <folder>\n");
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path folder = argv[1];
    fs::create_directories(folder);
    auto at = [&](const char* name) { return (folder / name).string(); };
    bool ok = GeneratorTest::WriteJpeg(at("small.jpg"), 8, 6) && GeneratorTest::WritePng(at("small.png"), 7, 5) &&
              GeneratorTest::WriteBmp(at("small24.bmp"), 5, 3) && GeneratorTest::WriteBmp(at("small8.bmp"), 6, 4, 8) &&
              GeneratorTest::WriteGif(at("small.gif"), 9, 7) && GeneratorTest::WriteGif(at("interlaced.gif"), 6, 11, true) &&
              GeneratorTest::WriteGif(at("transparent.gif"), 5, 4, false, true);
    for (const char* name : {"small.jpg", "small.png", "small24.bmp", "small.gif", "interlaced.gif"}) {
        const std::string cut = at(name) + ".cut";
        // Overwriting lets the program run again on the same folder; otherwise copy_file throws
        // when the target exists.
        fs::copy_file(at(name), cut, fs::copy_options::overwrite_existing);
        fs::resize_file(cut, fs::file_size(cut) / 2);
    }
    return ok ? 0 : 1;
}
