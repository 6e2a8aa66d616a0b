// Comparing two drawings record by record, with the first difference told as readable text.
#pragma once

#include "Generator/RecordingDevice.h"

#include <algorithm>
#include <string>
#include <vector>

namespace GeneratorTest {

// A record as one line: its operation, arguments, text, fill colour and the pen, brush and clip
// it was drawn with.
inline std::string RecordText(const Generator::DrawRecord& r)
{
    std::string line = r.op;
    for (const int a : r.args) line += " " + std::to_string(a);
    line += " '" + r.text + "' fill " + std::to_string(r.fillColor);
    line += " pen " + std::to_string(r.state.pen.style) + "/" + std::to_string(r.state.pen.width) + "/" +
            std::to_string(r.state.pen.color);
    line += " brush " + std::to_string(r.state.brush.hollow) + "/" + std::to_string(r.state.brush.color);
    if (r.state.clip)
        line += " clip " + std::to_string(r.state.clip->left) + "," + std::to_string(r.state.clip->top) + "," +
                std::to_string(r.state.clip->right) + "," + std::to_string(r.state.clip->bottom);
    return line;
}

// Empty when both drawings made the same calls in the same state (what RecordText shows), else the
// first place where they part.
inline std::string FirstDifference(const std::vector<Generator::DrawRecord>& drawn,
                                   const std::vector<Generator::DrawRecord>& expected)
{
    // Long polylines are told by their start.
    auto shown = [](const Generator::DrawRecord& r) {
        std::string text = RecordText(r);
        return text.size() > 400 ? text.substr(0, 400) + " ..." : text;
    };
    auto same = [](const Generator::DrawRecord& a, const Generator::DrawRecord& b) {
        return a.op == b.op && a.args == b.args && a.text == b.text && a.fillColor == b.fillColor &&
               a.state.pen == b.state.pen && a.state.brush == b.state.brush && a.state.clip == b.state.clip;
    };
    const std::size_t common = std::min(drawn.size(), expected.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (!same(drawn[i], expected[i]))
            return "record " + std::to_string(i) + ": drawn " + shown(drawn[i]) + ", expected " + shown(expected[i]);
    }
    if (drawn.size() != expected.size())
        return std::to_string(drawn.size()) + " records drawn, " + std::to_string(expected.size()) + " expected";
    return {};
}

}  // namespace GeneratorTest
