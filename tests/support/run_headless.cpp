#include "run_headless.hpp"

#include <png.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "raster/palette.hpp"

namespace demo_test {

namespace {

std::string bin_dir() {
    const char* dir = std::getenv("DEMO_BIN_DIR");
    if (dir == nullptr || *dir == '\0') {
        throw std::runtime_error("DEMO_BIN_DIR is not set; run the tests through ctest");
    }
    return dir;
}

}  // namespace

HeadlessOptions picture_run(const std::string& pictures, const std::string& name) {
    const std::string base = pictures + "/" + name;
    HeadlessOptions o;
    o.script = read_file(base + ".script");
    const std::string seed = read_file(base + ".seed");
    o.seed = seed.empty() ? 1 : static_cast<std::uint32_t>(std::stoul(seed));
    o.stdin_text = read_file(base + ".stdin");
    o.png_frames = "end";
    return o;
}

HeadlessRun run_headless(const std::string& program, const HeadlessOptions& options) {
    headless::Run r = headless::run({.program = bin_dir() + "/" + program,
                                     .script = options.script,
                                     .stdin_text = options.stdin_text,
                                     .seed = options.seed,
                                     .trace = options.trace,
                                     .values = options.values,
                                     .png_frames = options.png_frames,
                                     .env = options.env,
                                     .interrupt = options.interrupt});
    HeadlessRun run;
    run.exit_code = r.exit_code;
    run.frames = headless::trace_frames(r.trace_text);
    run.dir = r.folder->path();
    run.stdout_text = std::move(r.stdout_text);
    run.stderr_text = std::move(r.stderr_text);
    run.trace_text = std::move(r.trace_text);
    run.values_text = std::move(r.values_text);
    run.folder = std::move(r.folder);
    return run;
}

HeadlessRun ProgramRunner::operator()(const std::string& script,
                                      const std::string& png_frames) const {
    HeadlessOptions options = shared;
    options.script = script;
    options.png_frames = png_frames;
    HeadlessRun run = run_headless(program, options);
    if (exit_code) {
        EXPECT_EQ(run.exit_code, *exit_code) << program << ": " << run.stderr_text;
    }
    return run;
}

std::vector<std::vector<ValueLine>> value_frames(const std::string& values_text) {
    // Only the frames with a change have their line: the others stay empty.
    std::vector<std::vector<ValueLine>> out(1);
    std::istringstream lines(values_text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::vector<std::string> w = words(line);
        if (w.size() < 2) continue;
        if (w[0] == "frame") {
            out.resize(std::stoull(w[1]) + 1);
            continue;
        }
        out.back().push_back({w[0] == "hide", w[1], {w.begin() + 2, w.end()}});
    }
    return out;
}

std::map<std::string, std::vector<std::string>> last_values(const std::string& values_text) {
    std::map<std::string, std::vector<std::string>> rows;
    for (const auto& frame : value_frames(values_text)) {
        for (const ValueLine& v : frame) {
            if (v.hidden) {
                rows.erase(v.name);
            } else {
                rows[v.name] = v.cells;
            }
        }
    }
    return rows;
}

std::uint32_t Picture::at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                           static_cast<std::size_t>(x)) *
                          3;
    return (std::uint32_t{rgb[i]} << 16) | (std::uint32_t{rgb[i + 1]} << 8) | rgb[i + 2];
}

Picture read_png(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        throw std::runtime_error("cannot read " + path);
    }
    image.format = PNG_FORMAT_RGB;
    Picture p;
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
    p.rgb.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        throw std::runtime_error("cannot decode " + path);
    }
    return p;
}

Picture read_page(const std::string& path) {
    Picture p = read_png(path);
    if (p.width != 800 || p.height != 600) {
        throw std::runtime_error(path + " is " + std::to_string(p.width) + " x " +
                                 std::to_string(p.height) + ", not the page's 800 x 600");
    }
    return p;
}

std::uint32_t shown_rgb(gfx::Colour c) {
    const gfx::Colour e = gfx::default_palette()[gfx::nearest_entry(c)];
    return (std::uint32_t{e.r} << 16) | (std::uint32_t{e.g} << 8) | e.b;
}

}  // namespace demo_test
