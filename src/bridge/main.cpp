#include "bridge/bridge.h"

#include <QCoreApplication>
#include <csignal>
#include <unistd.h>

int main(int argc, char* argv[]) {
    // A browser that has gone away must not turn the reply into a killed process.
    std::signal(SIGPIPE, SIG_IGN);
    // A job file past a file-size limit fails (EFBIG) and gets the error reply.
    std::signal(SIGXFSZ, SIG_IGN);
    QCoreApplication application(argc, argv);
    Bridge::reply(Bridge::exchange(Bridge::descriptor(STDIN_FILENO)));
    return 0;
}
