// Sockets. The calls are the host's BSD socket interface (socket, sendto, recvfrom, select, and
// getaddrinfo for names); a socket is released with closesocket().
#pragma once

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/types.h>

// Releases a socket. 0, or -1 with errno set (EBADF for a descriptor that is not open).
int closesocket(int descriptor);
