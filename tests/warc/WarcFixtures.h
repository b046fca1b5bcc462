#pragma once

// WARC files written by the tests themselves: records and gzip members.

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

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

// Data as one gzip member.
inline std::string Gzip(const std::string& Data) {
  z_stream Z{};
  EXPECT_EQ(deflateInit2(&Z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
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

} // namespace zan::warctest
