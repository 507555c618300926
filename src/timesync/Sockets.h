// The socket calls of the SNTP client. The desktop we build on keeps the older networking header,
// <socket.h>, whose sockets are released with closesocket(); a system that has only the POSIX
// headers, where a socket is a plain descriptor, gets closesocket() as close().
#pragma once

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#if __has_include(<socket.h>)
#include <socket.h>
#else
inline int closesocket(int descriptor)
{
    return close(descriptor);
}
#endif
