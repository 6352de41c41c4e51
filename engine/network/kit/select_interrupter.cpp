/*
 * Holds a connected pair of local sockets; a byte sent into one end makes the other readable,
 * which can wake a thread waiting on it.
 */
#include "network/kit/select_interrupter.h"

#include <sys/socket.h>
#include <unistd.h>

#include "base/Log.h"

namespace yasio::inet {

select_interrupter::select_interrupter()
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        ax::logError("{}[select_interrupter] Cannot create the socket pair\n");
        return;
    }
    readEnd = ends[0];
    writeEnd = ends[1];
}

select_interrupter::~select_interrupter()
{
    if (readEnd >= 0)
        ::close(readEnd);
    if (writeEnd >= 0)
        ::close(writeEnd);
}

bool select_interrupter::interrupt()
{
    const char byte = 0;
    // MSG_NOSIGNAL makes a closed peer give false instead of raising SIGPIPE.
    return writeEnd >= 0 && ::send(writeEnd, &byte, 1, MSG_NOSIGNAL) == 1;
}

}
