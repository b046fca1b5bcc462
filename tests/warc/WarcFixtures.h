#pragma once

// WARC files written by the tests themselves: records and gzip members.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace zan::warctest {

// One record; an empty Uri leaves out WARC-Target-URI. Extra holds more header lines.
inline std::string Record(const std::string& Type, const std::string& Uri, const std::string& Block,
                          const std::string& Extra = "") {
  std::string R = "WARC/1.0\r\nWARC-Type: " + Type + "\r\n";
  if (!Uri.empty()) R += "WARC-Target-URI: " + Uri + "\r\n";
  R += Extra;
  R += "Content-Length: " + std::to_string(Block.size()) + "\r\n\r\n" + Block + "\r\n\r\n";
  return R;
}

// Data compressed by zlib: WindowBits 16 + MAX_WBITS for a gzip member, MAX_WBITS for zlib
// data, -MAX_WBITS for raw deflate data.
inline std::string Compress(const std::string& Data, int WindowBits) {
  z_stream Z{};
  EXPECT_EQ(deflateInit2(&Z, 6, Z_DEFLATED, WindowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string Out(deflateBound(&Z, static_cast<uLong>(Data.size())) + 32, '\0');
  Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.data()));
  Z.avail_in = static_cast<uInt>(Data.size());
  Z.next_out = reinterpret_cast<Bytef*>(Out.data());
  Z.avail_out = static_cast<uInt>(Out.size());
  EXPECT_EQ(deflate(&Z, Z_FINISH), Z_STREAM_END);
  Out.resize(Out.size() - Z.avail_out);
  deflateEnd(&Z);
  return Out;
}

// Data as one gzip member.
inline std::string Gzip(const std::string& Data) {
  return Compress(Data, 16 + MAX_WBITS);
}

// Data in the chunked transfer coding, in chunks of Size bytes, with an extension on the
// first chunk-size line and a trailer field.
inline std::string Chunked(const std::string& Data, std::size_t Size) {
  std::string Out;
  char Hex[32];
  for (std::size_t At = 0; At < Data.size(); At += Size) {
    const std::size_t N = std::min(Size, Data.size() - At);
    std::snprintf(Hex, sizeof Hex, "%zx", N);
    Out += Hex;
    if (At == 0) Out += ";name=value";
    Out += "\r\n" + Data.substr(At, N) + "\r\n";
  }
  return Out + "0\r\nX-Trailer: t\r\n\r\n";
}

// Writes the tests' files into a folder of their own, removed after each test.
class WarcFiles : public ::testing::Test {
protected:
  std::string Write(const std::string& Name, const std::string& Bytes) {
    const auto Dir =
        std::filesystem::temp_directory_path() / ("zanhtml-warc-" + std::to_string(::getpid()));
    std::filesystem::create_directories(Dir);
    const std::string Path = (Dir / Name).string();
    std::ofstream(Path, std::ios::binary).write(Bytes.data(), static_cast<long>(Bytes.size()));
    Paths.push_back(Path);
    return Path;
  }
  void TearDown() override {
    for (const std::string& P : Paths) std::filesystem::remove(P);
  }
  std::vector<std::string> Paths;
};

} // namespace zan::warctest
