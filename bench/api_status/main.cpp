// Serves the API (middlewares and routes, no database) on 127.0.0.1:<port> until killed.
#include "platform/http/Server.h"
#include "service/Server/Server.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <port>\n", argv[0]);
        return 2;
    }
    try {
        auto server = service::StartHttp(std::atoi(argv[1]), "127.0.0.1");
        std::printf("listening on 127.0.0.1:%d\n", server->Port());
        std::fflush(stdout);
        server->Wait();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
