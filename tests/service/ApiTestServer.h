#pragma once

#include "platform/http/Request.h"
#include "platform/http/Response.h"
#include "platform/http/Server.h"
#include "service/Server/Server.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

// The API as the programs start it (middlewares and routes), without the database steps, on a
// free loopback port. Tests add routes of their own before it listens.
class ApiTestServer : public ::testing::Test
{
protected:
    virtual void AddTestRoutes(platform::http::Router &) { }
    virtual bool IncludePreview() const { return true; }

    void SetUp() override
    {
        service::InstallApi(server, IncludePreview());
        AddTestRoutes(server.Routes());
        port = server.Listen("127.0.0.1", 0);
        client = std::make_unique<httplib::Client>("127.0.0.1", port);
        client->set_decompress(false); // tests look at the bytes on the wire
    }

    platform::http::Server server;
    int port = 0;
    std::unique_ptr<httplib::Client> client;
};
