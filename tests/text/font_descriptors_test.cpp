// The text renderer in a process that may open no more files (ulimit -n reached): the fonts are
// installed, so the report names the real cause, not missing fonts. (A program of its own: the
// faces are looked up once per process.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "text/text.hpp"

namespace {

TEST(FontDescriptors, NoFileLeftToOpenIsReportedAsSuchNotAsMissingFonts) {
    // Standard error into a file opened first, while descriptors are left.
    std::fflush(stderr);
    std::FILE* capture = std::tmpfile();
    ASSERT_NE(capture, nullptr);
    const int saved = dup(STDERR_FILENO);
    ASSERT_NE(saved, -1);
    dup2(fileno(capture), STDERR_FILENO);

    // Every descriptor the limit allows taken, as a window's program with ulimit -n 5 has them.
    rlimit files{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
    const rlimit before = files;
    files.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &files), 0);
    std::vector<int> taken;
    for (int fd; (fd = open("/dev/null", O_RDONLY)) != -1;) taken.push_back(fd);

    auto page = std::make_unique<gfx::Page>();
    gfx::TextSettings s;
    gfx::draw_text(*page, 400, 300, "Ag1", s, 15);

    for (const int fd : taken) close(fd);
    setrlimit(RLIMIT_NOFILE, &before);
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::string report;
    std::rewind(capture);
    for (int c = std::fgetc(capture); c != EOF; c = std::fgetc(capture)) {
        report += static_cast<char>(c);
    }
    std::fclose(capture);

    EXPECT_EQ(report,
              "gfx: cannot read the fonts: Too many open files (this process may have 64 open: "
              "ulimit -n); text is not drawn\n");
}

}  // namespace
