// Fake RAR archiver: see CMakeLists.txt.

#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Low byte goes first: 13 becomes 0D 00. Bits above the sixteenth are dropped.
void put16(Bytes &b, unsigned v)
{
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}

void put32(Bytes &b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back((v >> (8 * i)) & 0xFF);
}

std::uint32_t crc(const unsigned char *p, size_t n)
{
    return static_cast<std::uint32_t>(crc32(0L, p, static_cast<uInt>(n)));
}

// A block: CRC16 of everything after the CRC field, then the fields.
void block(Bytes &out, Bytes body)
{
    // Only the low 16 bits of the CRC32 are kept. The CRC field cannot cover itself, so it is
    // worked out on the body before anything is written.
    const std::uint32_t c = crc(body.data(), body.size()) & 0xFFFF;
    put16(out, c);
    out.insert(out.end(), body.begin(), body.end());
}

Bytes rar4Stored(const std::string &memberName, const Bytes &data)
{
    Bytes out {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
    Bytes main {0x73};
    put16(main, 0x0008); // solid, as "-s" asks
    // The header size counts the two CRC bytes that block() adds later: 2 + 1 + 2 + 2 + 2 + 4 =
    // 13.
    put16(main, 13);
    put16(main, 0);
    put32(main, 0);
    block(out, main);

    Bytes file {0x74};
    put16(file, 0x8000);
    // 32 is the fixed part, CRC included, so a member called "a.txt" gives 37. A field added or
    // removed here must change this sum.
    put16(file, static_cast<unsigned>(32 + memberName.size()));
    // Packed and unpacked size are the same number because the data is stored as it is.
    put32(file, static_cast<std::uint32_t>(data.size()));
    put32(file, static_cast<std::uint32_t>(data.size()));
    file.push_back(0); // MS-DOS host
    // This CRC covers the data alone and keeps all 32 bits; for an empty file it is 0.
    put32(file, crc(data.data(), data.size()));
    put32(file, 0x5A210000); // 2025-01-01 00:00 as a DOS time
    file.push_back(29);
    file.push_back(0x30); // stored
    put16(file, static_cast<unsigned>(memberName.size()));
    put32(file, 0x20);
    file.insert(file.end(), memberName.begin(), memberName.end());
    block(out, file);
    // The data follows the header raw, outside the header's CRC and size.
    out.insert(out.end(), data.begin(), data.end());

    Bytes end {0x7B};
    put16(end, 0x4000);
    put16(end, 7);
    block(out, end);
    return out;
}

std::string baseName(const std::string &path)
{
    // "/tmp/a.txt" gives "a.txt"; a path without a slash comes back whole.
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

int main(int argc, char **argv)
{
    // Logging comes before the mode is looked at, so failing and hanging runs are recorded too.
    // Appending keeps earlier runs, and "--" closes each one.
    if (const char *log = std::getenv("FAKE_ARCHIVER_LOG")) {
        std::ofstream out(log, std::ios::app | std::ios::binary);
        for (int i = 1; i < argc; ++i)
            out << argv[i] << '\n';
        out << "--\n";
    }
    const std::string mode
        = std::getenv("FAKE_ARCHIVER_MODE") ? std::getenv("FAKE_ARCHIVER_MODE") : "";
    if (mode == "fail")
        return 3;
    if (mode == "hang") {
        std::this_thread::sleep_for(std::chrono::seconds(60));
        return 0;
    }
    // Reports success but writes no file, which a caller can only notice by looking for the
    // archive.
    if (mode == "noarchive")
        return 0;
    // a -ep -m5 -s ARCHIVE FILE
    if (argc != 7 || std::string(argv[1]) != "a")
        return 2;
    // The three switches between "a" and the archive are counted but not compared.
    std::ifstream in(argv[6], std::ios::binary);
    if (!in)
        return 4;
    const Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const Bytes archive = rar4Stored(baseName(argv[6]), data);
    std::ofstream out(argv[5], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(archive.data()), std::streamsize(archive.size()));
    return out ? 0 : 5;
}
