#include "trace_reading.hpp"

#include <algorithm>
#include <cmath>

namespace demo_test {

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        std::string w;
        if (line[i] == '"') {
            ++i;
            while (i < line.size() && line[i] != '"') {
                if (line[i] == '\\' && i + 1 < line.size()) ++i;
                w += line[i++];
            }
            ++i;
        } else {
            while (i < line.size() && line[i] != ' ') w += line[i++];
        }
        out.push_back(w);
    }
    return out;
}

Op op_of(const std::string& line) {
    const std::vector<std::string> w = words(line);
    if (w.empty()) return {};
    Op op{w[0], {}, {}};
    const bool has_text = op.name == "text" || op.name == "window";
    const std::size_t numbers = has_text ? w.size() - 1 : w.size();
    for (std::size_t i = 1; i < numbers; ++i) op.args.push_back(std::stod(w[i]));
    if (has_text) op.text = w.back();
    return op;
}

std::vector<Op> ops(const std::vector<std::string>& frame) {
    std::vector<Op> out;
    for (const std::string& line : frame) {
        if (line.find_first_not_of(' ') != std::string::npos) out.push_back(op_of(line));
    }
    return out;
}

const std::vector<std::string>& frame_at(const TraceFrames& frames, std::size_t n) {
    static const std::vector<std::string> kNone;
    if (n < frames.size()) return frames[n];
    ADD_FAILURE() << "no frame " << n << ": the trace has " << frames.size() << " (with [0])";
    return kNone;
}

bool has_line(const std::vector<std::string>& frame, const std::string& line) {
    return std::find(frame.begin(), frame.end(), line) != frame.end();
}

void PrintTo(Xy p, std::ostream* out) {
    *out << "(" << p.x << ", " << p.y << ")";
}

testing::AssertionResult near(Xy got, Xy want, double tolerance) {
    if (std::fabs(got.x - want.x) <= tolerance && std::fabs(got.y - want.y) <= tolerance) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << testing::PrintToString(got) << " is not within "
                                       << tolerance << " of " << testing::PrintToString(want);
}

testing::AssertionResult near(gfx::Point got, gfx::Point want, double tolerance) {
    return near(Xy{got.x, got.y}, Xy{want.x, want.y}, tolerance);
}

std::vector<Xy> circle_centres(const std::vector<std::string>& frame, double radius) {
    std::vector<Xy> out;
    for (const Op& op : ops(frame)) {
        if (op.name == "circle" && op.args.size() == 3 && op.args[2] == radius) {
            out.push_back({op.args[0], op.args[1]});
        }
    }
    return out;
}

std::vector<std::vector<Op>> groups_from(const TraceFrames& frames, const std::string& first) {
    std::vector<std::vector<Op>> out;
    for (const auto& frame : frames) {
        for (const Op& op : ops(frame)) {
            if (op.name == "frame" || op.name == "window" || op.name == "close") continue;
            if (op.name == first) out.emplace_back();
            if (!out.empty()) out.back().push_back(op);
        }
    }
    return out;
}

}  // namespace demo_test
