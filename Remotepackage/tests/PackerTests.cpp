/*
 * Tests the stream that joins several files, the CRC and error helpers, and the two packers that
 * write many files into one container. What a packer writes is unpacked again and also read by
 * another program, the Python peer or Info-ZIP, and containers made by those are held against
 * ours. The rest feeds damaged, oversized and badly named input and checks the error, the closed
 * input stream and what is left on disk. PackFile and UnpackFile are the common path, and they
 * check who closes the stream.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <thread>

#include "Platform/IO/BinaryReader.h"
#include "Platform/IO/FileStream.h"
#include "Platform/IO/Files.h"
#include "Platform/IO/MemoryStream.h"
#include "Platform/IO/ZipArchive.h"
#include "Platform/Net/WebRequest.h"
#include "Remotepackage/Base/Exceptions.h"
#include "Remotepackage/Packer/MultiFileReadStream.h"
#include "Remotepackage/Packer/PackageDefaultPacker.h"
#include "Remotepackage/Packer/PackageUtils.h"
#include "Remotepackage/Packer/PackageZIPPacker.h"
#include "tests/support/Peers.h"
#include "tests/support/Programs.h"

using namespace Remotepackage;
namespace fs = std::filesystem;
using OrvaneTest::ReadFile;
using OrvaneTest::WriteFile;

namespace {

// A second implementation of the container and the checksum; a round trip alone would also pass if
// packing and unpacking shared one mistake.
std::string Peer() { return std::string(ORVANE_SOURCE_DIR) + "/tests/peers/remote_packages.py"; }

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Gives the message for an exact comparison; a call that does not throw yields (none), which
// matches no expected text and so fails the case.
template <typename F>
std::string ErrorOf(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(none)";
}

// Files a/x and b/y in a scratch folder, as pack input.
struct Sources {
    fs::path dir;
    PackFileList files;
    explicit Sources(const std::string& name) : dir(OrvaneTest::ScratchDir(name)) {
        WriteFile(dir / "x.src", OrvaneTest::RandomBytes(250000, 1));
        WriteFile(dir / "y.src", Bytes("why"));
        // The name in the container first, then the file on disk. The names have folders that the
        // sources lack, so an unpack has to create a and b.
        files = {{"a/x", (dir / "x.src").string()}, {"b/y", (dir / "y.src").string()}};
    }
};

std::vector<std::string> UnpackFile(IPackagePacker& packer, const fs::path& container, const fs::path& out) {
    Platform::FileStream in(container, Platform::FileStreamMode::Read);
    std::vector<std::string> names;
    packer.Unpack(in, out.string(), names);
    EXPECT_FALSE(in.CanRead());  // closed by the unpack
    return names;
}

void PackFile(IPackagePacker& packer, const PackFileList& files, const fs::path& container) {
    Platform::FileStream out(container, Platform::FileStreamMode::Create);
    packer.Pack(files, out);
    EXPECT_TRUE(out.CanWrite());  // left open
    // Pack leaves the stream to its caller, so it is closed here before anyone opens the container
    // for reading.
    out.Close();
}

// Packs a/x and b/y into `container` and unpacks them into "out": the same files and names.
void ExpectRoundTrip(IPackagePacker& packer, const Sources& src, const std::string& container) {
    PackFile(packer, src.files, src.dir / container);
    auto names = UnpackFile(packer, src.dir / container, src.dir / "out");
    EXPECT_EQ(names, (std::vector<std::string>{"a/x", "b/y"}));
    EXPECT_EQ(ReadFile(src.dir / "out/a/x"), ReadFile(src.dir / "x.src"));
    EXPECT_EQ(ReadFile(src.dir / "out/b/y"), Bytes("why"));
    EXPECT_EQ(Platform::Files::List(src.dir / "out", true).size(), 4u);  // two folders, two files, no leftovers
}

}  // namespace

// ---- the joined stream

TEST(MultiFileReadStream, ReadsFilesEndToEnd) {
    auto dir = OrvaneTest::ScratchDir("mfrs");
    WriteFile(dir / "a", Bytes("abc"));
    WriteFile(dir / "e", {});
    WriteFile(dir / "b", Bytes("defgh"));
    // 3 + 0 + 5 bytes: positions 0 to 2 lie in a, 3 to 7 in b, and none in e.
    std::vector<std::string> files = {(dir / "a").string(), (dir / "e").string(), (dir / "b").string()};
    MultiFileReadStream s(files);
    EXPECT_TRUE(s.CanRead());
    EXPECT_FALSE(s.CanSeek());
    EXPECT_FALSE(s.CanWrite());
    EXPECT_TRUE(s.AutoReadNextFile());
    EXPECT_EQ(s.Length(), 8);
    std::vector<uint8_t> buf(10, 0);
    EXPECT_EQ(s.Read(buf, 0, 8), 8);
    EXPECT_EQ(std::string(buf.begin(), buf.begin() + 8), "abcdefgh");
    EXPECT_EQ(s.Position(), 8);
    EXPECT_EQ(s.Read(buf, 0, 8), 0);
    // The empty file is passed over; the end lands at the end of the last file.
    EXPECT_EQ(s.GetRealPostion(0, 3).index, 2u);
    // 8 is one past the last byte and stays in b: 8 - 3 = 5, the length of b.
    EXPECT_EQ(s.GetRealPostion(0, 8).offset, 5);
    // A non-zero offset stores at the offset; past the buffer is refused.
    s.Position(2);
    // c comes from the first file, d and e from the third, stored in bytes 4 to 6 of the buffer.
    EXPECT_EQ(s.Read(buf, 4, 3), 3);
    EXPECT_EQ(std::string(buf.begin() + 4, buf.begin() + 7), "cde");
    EXPECT_THROW(s.Read(buf, 8, 3), ArgumentOutOfRangeException);
    // The open file is reused for the same path.
    auto& f = s.GetFileStream((dir / "b").string(), 1);
    EXPECT_EQ(&s.GetFileStream((dir / "b").string(), 0), &f);

    // With reading on switched off, a read ends at the end of its file: 7 bytes asked from
    // position 1 give the 2 left in a, and a caller has to read again for more.
    MultiFileReadStream one(files, false);
    one.Position(1);
    EXPECT_EQ(one.Read(buf, 0, 7), 2);
    EXPECT_EQ(std::string(buf.begin(), buf.begin() + 2), "bc");

    // Named pairs, re-initialised: the read point is kept.
    MultiFileReadStream named(std::vector<std::pair<std::string, std::string>>{{"n", (dir / "b").string()}});
    EXPECT_EQ(named.Length(), 5);
    named.Position(4);
    named.InitStream(files, false);
    // Position 4, the last byte of the old list, now points to offset 1 of b in the new one.
    EXPECT_EQ(named.Position(), 4);
    EXPECT_FALSE(named.AutoReadNextFile());
    named.Close();
    EXPECT_EQ(named.Length(), 0);
    EXPECT_FALSE(named.CanRead());
}

TEST(MultiFileReadStream, Refusals) {
    auto dir = OrvaneTest::ScratchDir("mfrs_errors");
    WriteFile(dir / "a", Bytes("abc"));
    const std::string a = (dir / "a").string(), missing = (dir / "missing").string();
    std::vector<uint8_t> buf(4);
    MultiFileReadStream s(std::vector<std::string>{a});
    MultiFileReadStream none(std::vector<std::string>{});
    struct Case {
        std::function<void()> f;
        std::string text;
    };
    // Each text is compared whole. For a missing file the constructor puts a blank before the path
    // and GetFileStream does not. `none` is built without complaint and fails only when read.
    // Position 4 is one past the length of 3, which itself is allowed further down.
    std::vector<Case> cases = {
        {[&] { MultiFileReadStream(std::vector<std::string>{a, a}); }, "文件列表中有重复文件"},
        {[&] { MultiFileReadStream(std::vector<std::string>{missing}); }, "文件不存在 " + missing},
        {[&] { s.GetFileStream(missing, 0); }, "文件不存在" + missing},
        {[&] { s.Position(-1); }, "读取位置不应小于0"},
        {[&] { s.Position(4); }, "读取位置超过所有文件的大小"},
        {[&] { s.Read(buf, 0, -1); }, "读取数量不应小于0"},
        {[&] { none.Read(buf, 0, 1); }, "因未知原因无法正常获取position在文件中的具体位置"},
        {[&] { s.Seek(0, Platform::SeekOrigin::Begin); }, "该流禁止定位,需指定位置请直接设置Position"},
        {[&] { s.SetLength(1); }, "当前多文件流禁止写入"},
        {[&] { s.Write("x", 1); }, "当前多文件流禁止写入"},
        {[&] { s.Flush(); }, "当前多文件流禁止写入"},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.f), c.text);

    // A failed rebuild leaves no files.
    EXPECT_ANY_THROW(s.InitStream(std::vector<std::string>{a, missing}, true));
    EXPECT_EQ(s.Length(), 0);

    // Setting Position to Length is allowed; a read there gives 0.
    MultiFileReadStream t(std::vector<std::string>{a});
    t.Position(3);
    EXPECT_EQ(t.Read(buf, 0, 4), 0);

    // A file that shrank after the stream was built fails with an I/O error naming it.
    t.Position(0);
    // `t` keeps the length of 3 it took when it was built; the file now ends after 1 byte, and the
    // read reports that as an error instead of a short count.
    Platform::Files::WriteAllBytes(dir / "a", Bytes("a"));
    try {
        t.Read(buf, 0, 3);
        ADD_FAILURE() << "read";
    } catch (const Platform::IoError& e) {
        EXPECT_NE(std::string(e.what()).find(a), std::string::npos) << e.what();
    }
}

// ---- CRC and result helpers

TEST(PackageUtils, CrcForms) {
    Platform::MemoryStream abc(Bytes("abc"));
    // StreamCrc gives the usual CRC-32 with its bytes in reverse order: 3259049013 is c2412435,
    // while the standard value for abc is 352441c2, the text GetHashString gives below.
    EXPECT_EQ(PackageUtils::StreamCrc(abc), 3259049013u);
    Platform::MemoryStream empty;
    EXPECT_EQ(PackageUtils::StreamCrc(empty), 0u);
    Platform::MemoryStream from(Bytes("xxabc"));
    from.Position(2);
    EXPECT_EQ(PackageUtils::StreamCrc(from), 3259049013u);  // from the position

    auto dir = OrvaneTest::ScratchDir("crc");
    WriteFile(dir / "abc", Bytes("abc"));
    EXPECT_EQ(PackageUtils::GetHashString({{"n", (dir / "abc").string()}}), "352441c2");

    ORVANE_REQUIRE_PROGRAM(python, "python3");
    std::string paths;
    PackFileList three;
    for (uint32_t i = 0; i < 3; ++i) {
        auto p = dir / ("r" + std::to_string(i));
        WriteFile(p, OrvaneTest::RandomBytes(70000 + i * 12345, i + 7));
        paths += " " + p.string();
        // The name does not enter the hash: the peer gets just the paths, and the results must
        // still agree.
        three.emplace_back("ignored", p.string());
        uint32_t crc = static_cast<uint32_t>(std::stoul(OrvaneTest::Run(python + " " + Peer() + " crc " + p.string())));
        Platform::FileStream f(p, Platform::FileStreamMode::Read);
        EXPECT_EQ(PackageUtils::StreamCrc(f), __builtin_bswap32(crc));
    }
    char hex[9];
    // All three paths go to the peer in one call and give one checksum, written with leading zeros
    // to eight digits; `hex` has room for those and the final NUL.
    std::snprintf(hex, sizeof hex, "%08x", static_cast<uint32_t>(std::stoul(OrvaneTest::Run(python + " " + Peer() + " crc" + paths))));
    EXPECT_EQ(PackageUtils::GetHashString(three), hex);
}

TEST(PackageUtils, ErrorTests) {
    // A Linux device on which each write fails with ENOSPC, so the full-disk error comes from a
    // real write and not from a made-up exception.
    int fd = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    Platform::FileHandle full(fd, "/dev/full");
    try {
        full.Write("x", 1);
        ADD_FAILURE() << "written";
    } catch (const Platform::IoError& e) {
        EXPECT_TRUE(PackageUtils::IsDiskFullIOException(e));
    }
    EXPECT_TRUE(PackageUtils::IsDiskFullIOException(Platform::IoError(ENOSPC, "p", "full")));
    // A used-up quota counts as a full disk; another I/O error does not, nor does an exception of
    // another type.
    EXPECT_TRUE(PackageUtils::IsDiskFullIOException(Platform::IoError(EDQUOT, "p", "quota")));
    EXPECT_FALSE(PackageUtils::IsDiskFullIOException(Platform::IoError(EIO, "p", "io")));  // code 5
    EXPECT_FALSE(PackageUtils::IsDiskFullIOException(std::runtime_error("other")));

    auto request = Platform::WebRequest::Get("http://127.0.0.1:1/");
    EXPECT_FALSE(PackageUtils::IsNetResultError(*request));  // not sent: in progress
}

// ---- packers

TEST(PackageDefaultPacker, PackUnpackAndPeer) {
    Sources src("default_packer");
    PackageDefaultPacker packer;
    ExpectRoundTrip(packer, src, "c.pack");

    // A count of 0: nothing written, nothing listed, the input closed.
    Platform::MemoryStream zero(std::vector<uint8_t>{0, 0});
    std::vector<std::string> none;
    packer.Unpack(zero, (src.dir / "zero").string(), none);
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(zero.CanRead());
    EXPECT_TRUE(Platform::Files::List(src.dir / "zero").empty());

    ORVANE_REQUIRE_PROGRAM(python, "python3");
    int status = 0;
    std::string out = OrvaneTest::Run(python + " " + Peer() + " unpack-container " + (src.dir / "c.pack").string() + " " +
                                          (src.dir / "peer").string(), &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(out, "a/x\nb/y\n");
    EXPECT_EQ(ReadFile(src.dir / "peer/a/x"), ReadFile(src.dir / "x.src"));
    OrvaneTest::Run(python + " " + Peer() + " write-container " + (src.dir / "p.pack").string() + " a/x " +
                        src.files[0].second + " b/y " + src.files[1].second, &status);
    ASSERT_EQ(status, 0);
    // Byte for byte equal, which fixes the layout itself and not just that each side can read the
    // other.
    EXPECT_EQ(ReadFile(src.dir / "p.pack"), ReadFile(src.dir / "c.pack"));
}

TEST(PackageDefaultPacker, DamagedAndOversized) {
    Sources src("default_damaged");
    PackageDefaultPacker packer;
    PackFile(packer, src.files, src.dir / "c.pack");
    auto whole = ReadFile(src.dir / "c.pack");
    // Every early end fails (inside a header or inside content); no partial file is left.
    for (size_t cut : {size_t{1}, size_t{5}, size_t{100}, whole.size() - 1}) {
        // A cut at 1 splits the two-byte count. A cut at the last byte comes after a/x is complete
        // and takes the end off b/y.
        Platform::MemoryStream in(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut)));
        std::vector<std::string> names;
        auto out = src.dir / ("cut" + std::to_string(cut));
        EXPECT_THROW(packer.Unpack(in, out.string(), names), Platform::BinaryFormatError) << cut;
        EXPECT_FALSE(in.CanRead());
        // Folders and a finished a/x may stay, but b/y must not be there, as no cut leaves it
        // whole.
        for (const auto& f : Platform::Files::List(out, true))
            EXPECT_TRUE(Platform::Files::DirectoryExists(out / f) || f == "a/x") << f;
    }
    // The output cap.
    packer.MaxUnpackBytes = 1000;
    Platform::FileStream in(src.dir / "c.pack", Platform::FileStreamMode::Read);
    std::vector<std::string> names;
    // a/x alone has 250000 bytes against the cap of 1000, so the first file already fails and must
    // not stay behind.
    EXPECT_THROW(packer.Unpack(in, (src.dir / "capped").string(), names), RemotePackageException);
    EXPECT_FALSE(Platform::Files::Exists(src.dir / "capped/a/x"));

    // Pack refuses more files than the count holds.
    PackFileList many(65536, src.files[1]);
    Platform::MemoryStream sink;
    EXPECT_THROW(packer.Pack(many, sink), InvalidOperationException);
    // 65536 files are one more than a two-byte count holds; the refusal comes before the first
    // write, so the output is still empty.
    EXPECT_EQ(sink.Length(), 0);
}

TEST(PackageZIPPacker, PackUnpackAndInfoZip) {
    Sources src("zip_packer");
    PackageZIPPacker packer;
    ExpectRoundTrip(packer, src, "c.zip");

    ORVANE_REQUIRE_PROGRAM(unzip, "unzip");
    ORVANE_REQUIRE_PROGRAM(zip, "zip");
    int status = 0;
    OrvaneTest::Run(unzip + " -t -q " + OrvaneTest::Quote((src.dir / "c.zip").string()), &status);
    EXPECT_EQ(status, 0);
    OrvaneTest::Run(unzip + " -q -o " + OrvaneTest::Quote((src.dir / "c.zip").string()) + " -d " +
                        OrvaneTest::Quote((src.dir / "info").string()), &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(ReadFile(src.dir / "info/a/x"), ReadFile(src.dir / "x.src"));

    // An archive made by zip -D (no folder entries) unpacks with ours.
    fs::create_directories(src.dir / "tree/a");
    fs::copy_file(src.dir / "x.src", src.dir / "tree/a/x");
    OrvaneTest::Run("cd " + OrvaneTest::Quote((src.dir / "tree").string()) + " && " + zip + " -q -D -r ../d.zip a", &status);
    ASSERT_EQ(status, 0);
    auto names = UnpackFile(packer, src.dir / "d.zip", src.dir / "fromzip");
    EXPECT_EQ(names, std::vector<std::string>{"a/x"});
    EXPECT_EQ(ReadFile(src.dir / "fromzip/a/x"), ReadFile(src.dir / "x.src"));

    // A folder entry fails the unpack; so does an archive that cannot be read.
    OrvaneTest::Run("cd " + OrvaneTest::Quote((src.dir / "tree").string()) + " && " + zip + " -q -r ../f.zip a", &status);
    // Packed from the same folder without -D, so the archive has an entry for the folder a itself.
    EXPECT_ANY_THROW(UnpackFile(packer, src.dir / "f.zip", src.dir / "folder"));
    Platform::MemoryStream junk(Bytes("not a zip at all"));
    std::vector<std::string> none;
    EXPECT_THROW(packer.Unpack(junk, (src.dir / "junk").string(), none), Platform::ZipError);
    EXPECT_FALSE(junk.CanRead());
}

TEST(PackageUnpack, UnsafeNamesRefusedInBothFormats) {
    auto dir = OrvaneTest::ScratchDir("unsafe_names");
    WriteFile(dir / "src", Bytes("evil"));
    PackageDefaultPacker def;
    PackageZIPPacker zip;
    // Names that climb out, also after first going down, an absolute one, a backslash, an empty
    // part, a NUL and an empty name. The NUL case needs the length 3, since the literal alone
    // would end after a.
    for (const std::string& name : std::vector<std::string>{"../escape", "/abs/file", "a/../../escape", "a\\b", "a//b", std::string("a\0b", 3), ""}) {
        for (IPackagePacker* packer : std::initializer_list<IPackagePacker*>{&def, &zip}) {
            if (packer == &zip && name.find('\0') != std::string::npos) continue;  // a zip name ends at NUL
            Platform::MemoryStream container;
            try {
                packer->Pack({{name, (dir / "src").string()}}, container);
            } catch (const std::exception&) {
                continue;  // the zip writer may refuse the name itself
            }
            std::vector<std::string> names;
            auto out = dir / "out";
            EXPECT_ANY_THROW(packer->Unpack(container, out.string(), names)) << name;
            EXPECT_TRUE(names.empty());
            // From dir/out both ../escape and a/../../escape lead to this path.
            EXPECT_FALSE(Platform::Files::Exists(dir / "escape"));
            EXPECT_FALSE(Platform::Files::Exists("/abs/file"));
            EXPECT_TRUE(Platform::Files::List(out, true).empty()) << name;
        }
    }
}

// Six threads share the two packers, three on each, and each thread unpacks five times. The input
// stream and the output folder, t0_0 to t5_4, belong to one turn alone, so only state kept inside
// the packers or the CRC helper could clash.
TEST(ThreadedPackers, ConcurrentCrcAndUnpacks) {
    Sources src("threaded_packers");
    PackageDefaultPacker def;
    PackageZIPPacker zip;
    PackFile(def, src.files, src.dir / "c.pack");
    PackFile(zip, src.files, src.dir / "c.zip");
    const auto expected = ReadFile(src.dir / "x.src");
    Platform::MemoryStream whole(expected);
    const uint32_t crc = PackageUtils::StreamCrc(whole);
    std::vector<std::thread> threads;
    std::atomic<int> bad{0};
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                Platform::MemoryStream m(expected);
                if (PackageUtils::StreamCrc(m) != crc) ++bad;
                // The cast gives both arms of the conditional one type; zip and def are different
                // classes, and neither converts to the other.
                IPackagePacker& packer = t % 2 ? static_cast<IPackagePacker&>(zip) : def;
                auto out = src.dir / ("t" + std::to_string(t) + "_" + std::to_string(i));
                auto names = UnpackFile(packer, src.dir / (t % 2 ? "c.zip" : "c.pack"), out);
                if (names.size() != 2 || ReadFile(out / "a/x") != expected) ++bad;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(bad.load(), 0);
}

// A zip container that expands past the ratio is refused before a byte is written, whether our
// own packer or Info-ZIP `zip` made it; the ratio is a setting.
TEST(PackageZIPPacker, ABombIsRefusedBeforeAnythingIsWritten) {
    Sources src("zip_bomb");
    fs::create_directories(src.dir / "tree/b");
    // 16 MiB of zeros shrink about a thousandfold, close to the most deflate can do (roughly 1032
    // to 1): over the default ratio but below the 5000 set further down.
    OrvaneTest::WriteFile(src.dir / "tree/b/zeros", std::vector<uint8_t>(16 << 20, 0));
    PackFileList files{{"b/zeros", (src.dir / "tree/b/zeros").string()}};
    {
        Platform::FileStream out(src.dir / "ours.zip", Platform::FileStreamMode::Create);
        PackageZIPPacker().Pack(files, out);
        out.Close();
    }
    std::vector<fs::path> archives{src.dir / "ours.zip"};
    if (!OrvaneTest::FindProgram("zip").empty()) {
        int status = 0;
        OrvaneTest::Run("cd " + OrvaneTest::Quote((src.dir / "tree").string()) + " && zip -q -D -r ../infozip.zip b", &status);
        ASSERT_EQ(status, 0);
        archives.push_back(src.dir / "infozip.zip");
    }
    for (const auto& archive : archives) {
        SCOPED_TRACE(archive.filename().string());
        PackageZIPPacker packer;
        const fs::path out = src.dir / ("out_" + archive.stem().string());
        try {
            UnpackFile(packer, archive, out);
            ADD_FAILURE() << "no error";
        } catch (const RemotePackageException& e) {
            // The text is checked too, as the default packer's output cap raises the same
            // exception type.
            EXPECT_NE(std::string(e.what()).find("times their size"), std::string::npos) << e.what();
        }
        EXPECT_TRUE(!fs::exists(out) || fs::is_empty(out));
        packer.MaxExpansionRatio = 5000;
        // The same archive now unpacks into the same folder, so it was whole and the ratio alone
        // had stopped it.
        EXPECT_EQ(UnpackFile(packer, archive, out), std::vector<std::string>{"b/zeros"});
        EXPECT_EQ(fs::file_size(out / "b/zeros"), uint64_t{16} << 20);
    }
}
