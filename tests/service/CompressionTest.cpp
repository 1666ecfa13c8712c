/*
 * Checks which content coding the API picks and when it compresses an answer, by decoding the
 * bytes on the wire and comparing them with the plain text. ChooseContentCoding is tested directly
 * on header texts; the other tests go through a running server with routes added by the fixture.
 * The fixture's client does not decompress, so Inflate undoes the coding here. Expected bodies are
 * built a second time by JsonOfSize, whose text depends on the size alone.
 */
#include "ApiTestServer.h"

#include "service/Middlewares/Compression.h"
#include "service/Middlewares/Exception.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

using platform::http::Request;
using platform::http::Response;
using platform::http::Router;
using service::ContentCoding;

namespace {

// zlib stream (windowBits 15) or gzip file (15 + 16); nothing else is accepted.
std::string Inflate(const std::string &data, int windowBits)
{
    // Zeroed, because inflateInit2 reads the allocator fields, and null there selects zlib's own.
    z_stream stream {};
    if (inflateInit2(&stream, windowBits) != Z_OK)
        throw std::runtime_error("inflateInit2");
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    std::string out;
    char buffer[16384];
    int rc = Z_OK;
    // Z_STREAM_END ends the loop on a complete body. A truncated one runs out of input, inflate
    // returns an error code, and the check after the loop throws.
    while (rc == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = sizeof buffer;
        rc = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - stream.avail_out);
    }
    // Comes before the check, so zlib's state is freed on the failing path too.
    inflateEnd(&stream);
    if (rc != Z_STREAM_END)
        throw std::runtime_error("the body is not a complete compressed stream");
    return out;
}

// A JSON text of exactly the given size, varied enough that compression has work to do.
std::string JsonOfSize(std::size_t size)
{
    // The opening is 9 characters and the closing 2, so size must be at least 11. For 1025 the
    // loop stops at 1023 and the closing brings it to 1025.
    std::string text = "{\"data\":\"";
    // Steps of 7 through 26 letters visit them all before repeating: a, h, o, v, c and so on.
    for (std::size_t i = 0; text.size() < size - 2; ++i)
        text += static_cast<char>('a' + (i * 7) % 26);
    return text + "\"}";
}

class CompressionOverHttp : public ApiTestServer
{
protected:
    void AddTestRoutes(Router &routes) override
    {
        routes.Get("/test/json/:size", [](Request &req, Response &res) {
            res.ContentType("application/json");
            res.Send(JsonOfSize(std::stoul(req.Param("size"))));
        });
        routes.Get("/test/throws-long",
                   [](Request &, Response &) { throw std::runtime_error(std::string(3000, 'e')); });
        // Captures this and reads filePath when the request arrives, so a test may set it after
        // SetUp has registered the route.
        routes.Get("/test/file",
                   [this](Request &, Response &res) { res.SendFile(filePath, "text/csv"); });
    }

    void TearDown() override
    {
        // Runs after a failed ASSERT as well, so the temporary file does not stay behind. The path
        // is empty in tests that create none.
        if (!filePath.empty())
            std::filesystem::remove(filePath);
    }

    std::string filePath;
};

} // namespace

TEST(ChooseContentCoding, PrefersDeflateThenGzipAndHonoursRefusals)
{
    // The order in the header does not matter: "gzip, deflate" gives deflate. A q of zero in any
    // spelling refuses a coding, while 0.5 still accepts it.
    const struct
    {
        const char *accept;
        ContentCoding expected;
    } cases[] = {
        {"gzip, deflate", ContentCoding::Deflate},
        {"gzip, deflate, br", ContentCoding::Deflate},
        {"gzip", ContentCoding::Gzip},
        {"GZIP", ContentCoding::Gzip},
        {"br", ContentCoding::Identity},
        {"", ContentCoding::Identity},
        {"identity", ContentCoding::Identity},
        {"deflate;q=0, gzip", ContentCoding::Gzip},
        {"deflate; q=0.000, gzip;q=0.0", ContentCoding::Identity},
        {"deflate;q=0.5", ContentCoding::Deflate},
        {"x-deflate, gzipped", ContentCoding::Identity}, // names, not substrings
    };
    for (const auto &c : cases)
        EXPECT_EQ(service::ChooseContentCoding(c.accept), c.expected) << '"' << c.accept << '"';
}

TEST_F(CompressionOverHttp, CompressesOnlyTextLongerThanTheThreshold)
{
    // The sizes 1024 and 1025 sit on both sides of the limit: 1024 bytes go out as they are, 1025
    // are compressed.
    const struct
    {
        const char *accept; // null: no Accept-Encoding header at all
        std::size_t size;
        const char *encoding; // "" = sent as it is
    } cases[] = {
        {"gzip, deflate", 1025, "deflate"},
        {"gzip, deflate", 50000, "deflate"},
        {"gzip", 1025, "gzip"},
        {"deflate", 1024, ""},
        {"gzip", 1024, ""},
        {"gzip, deflate", 100, ""},
        {"br", 5000, ""},
        {"identity", 5000, ""},
        {nullptr, 5000, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.accept ? c.accept : "(none)") + " " + std::to_string(c.size));
        httplib::Headers headers;
        if (c.accept)
            headers.emplace("Accept-Encoding", c.accept);
        auto res = client->Get("/test/json/" + std::to_string(c.size), headers);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        // The first character of encoding is zero for "", so an answer sent as it is must not
        // carry the header at all.
        EXPECT_EQ(res->get_header_value_count("Content-Encoding"), *c.encoding ? 1u : 0u);
        EXPECT_EQ(res->get_header_value("Content-Encoding"), c.encoding);
        const std::string expected = JsonOfSize(c.size);
        std::string decoded = res->body;
        if (std::string(c.encoding) == "deflate")
            decoded = Inflate(res->body, 15);
        else if (std::string(c.encoding) == "gzip")
            decoded = Inflate(res->body, 15 + 16);
        if (*c.encoding) {
            EXPECT_LT(res->body.size(), expected.size());
        }
        // EXPECT_TRUE instead of EXPECT_EQ keeps bodies of up to 50000 bytes out of a failure
        // message.
        EXPECT_TRUE(decoded == expected) << "decoded " << decoded.size() << " bytes";
        EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
    }
}

TEST_F(CompressionOverHttp, WrapsTheCatchAllAnswer)
{
    // Compression is installed first, so it also compresses what the catch-all produced.
    auto res = client->Get("/test/throws-long", {{"Accept-Encoding", "gzip"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 500);
    EXPECT_EQ(res->get_header_value("Content-Encoding"), "gzip");
    // The message of 3000 characters puts the error body over the limit; a short error would be
    // sent uncompressed.
    EXPECT_EQ(Inflate(res->body, 15 + 16), service::CatchAllErrorBody(std::string(3000, 'e')));
    EXPECT_EQ(res->get_header_value("Access-Control-Allow-Origin"), "*");
}

TEST_F(CompressionOverHttp, NeverCompressesAStreamedFile)
{
    // The process id keeps test runs at the same time from sharing a file.
    filePath = (std::filesystem::temp_directory_path()
                / ("api-file-" + std::to_string(::getpid()) + ".csv"))
                   .string();
    // The lines come to 48890 bytes, far over the limit, and the client accepts both codings, so
    // neither can be why the file is sent as it is.
    std::string content;
    for (int i = 0; i < 5000; ++i)
        content += "line;" + std::to_string(i) + "\n";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the request.
    std::ofstream(filePath, std::ios::binary) << content;

    auto res = client->Get("/test/file", {{"Accept-Encoding", "gzip, deflate"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_FALSE(res->has_header("Content-Encoding"));
    EXPECT_TRUE(res->body == content);
}
