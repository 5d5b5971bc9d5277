// Linux: what every program sets up before its main routine runs. Linked into each program as an
// object of its own, not left in the layer's archive, where nothing would pull it in.
//
// Descriptors 0, 1 and 2 are open (on /dev/null where the parent closed one) before the layer
// opens anything: a file opened while 2 is closed takes that number, and the one line of an
// error would be written into it (the trace, the X connection).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

void open_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number is this one: the ones below are open by now.
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != -1 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

struct ProgramStart {
    ProgramStart() { open_standard_descriptors(); }
};

const ProgramStart g_program_start;

}  // namespace
