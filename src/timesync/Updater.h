// The one-shot SNTP client of a time sync: one UDP socket, one request to port 123 of the
// server, the first valid answer within 2 seconds, and the real-time clock set from it (the
// server's time with its fraction and half the round trip, set on the next whole second).
// Progress and errors go to standard output, each line as it happens.
#pragma once

#include <SupportDefs.h>

class Updater {
public:
    // Opens the UDP socket, neither bound nor connected. Prints nothing.
    Updater();
    // Closes the socket.
    ~Updater();

    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    // True when the socket was opened.
    bool InitCheck();
    // One exchange with `server` (a host name or an IPv4 address). Call only when InitCheck()
    // is true.
    void DoUpdate(const char* server);

private:
    int32 udpSocket; // negative when no socket was opened
    bool initOk;
};
