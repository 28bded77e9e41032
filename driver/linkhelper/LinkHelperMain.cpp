// corvanto2-link: holds the raw sockets of the module link for the program, which starts it
// with the control socket as its descriptor 3 (LinkHelper.h says what it serves). The one
// file given CAP_NET_RAW: it opens one raw socket for each network card, gives up every
// capability, and only then reads what the program asks. It takes no argument and no
// variable of its environment, and it may not be traced or read by the program's process:
// code that runs there reaches the link's frames only, never the sockets.

#include "driver/src/LinkHelper.h"
#include "driver/src/RawSocketPort.h"

#include "platform/SecureEnvironment.h"

#include <cstdio>
#include <string>

#include <linux/close_range.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool IsControlSocket(int fd)
{
    int type = 0;
    socklen_t size = sizeof type;
    return ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0 && type == SOCK_SEQPACKET;
}

} // namespace

int main()
{
    // First of all: a process of the same user may neither trace this one nor take its
    // descriptors (ptrace, /proc/<pid>/fd, pidfd_getfd); it stays so when the rights go.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    if (!IsControlSocket(LinkHelperControlFd)) {
        std::fprintf(stderr, "%s holds the network sockets for corvanto2, which starts it; it is not run by hand\n",
                     LinkHelperProgramName);
        return 2;
    }
    // Nothing of the starter's but the control socket and the standard streams.
    ::syscall(SYS_close_range, LinkHelperControlFd + 1, ~0u, 0);

    RawSocketPort port;
    std::string problem;
    port.OpenSocketsInAdvance(problem);
    std::string dropProblem;
    if (!DropAllCapabilities(dropProblem) && problem.empty())
        problem = std::string(LinkHelperProgramName) + " cannot give up its rights: " + dropProblem;
    return ServeLinkHelper(LinkHelperControlFd, port, problem);
}
