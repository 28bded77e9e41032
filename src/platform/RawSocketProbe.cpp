/*
 * Lets the kernel decide by really opening the socket, then keeps only the errno.
 */
#include "platform/RawSocketProbe.h"

#include <arpa/inet.h>
#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

int ProbeRawSocket(uint16_t etherType)
{
    const int fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(etherType));
    if (fd < 0) return errno;
    close(fd);
    return 0;
}
