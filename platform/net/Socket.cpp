// Sockets are host descriptors, so releasing one is closing it.
#include <socket.h>

#include <unistd.h>

int closesocket(int descriptor)
{
    return close(descriptor);
}
