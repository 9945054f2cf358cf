// The reader's window onto the image file must return exactly the file's
// bytes, however reads jump about, straddle the window or pass the end.
#include "d88/filewindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>

#include "tests/support/harness.h"

namespace {

using d88::FileWindow;
using d88build::Bytes;

constexpr int32_t kFileSize = 300000;  // several windows, not a multiple of one

// The same file read directly and through a pipe, which the window takes
// into its spool only as far as the reads reach.
class FileWindowTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    content_.resize(kFileSize);
    std::mt19937 random(42);
    std::generate(content_.begin(), content_.end(), [&] { return static_cast<uint8_t>(random()); });
    const std::string path = dir_.Write("file", content_);
    if (GetParam()) {
      pipe_ = popen(("exec cat " + path).c_str(), "r");
      ASSERT_TRUE(window_->OpenStream(pipe_));
    } else {
      ASSERT_TRUE(window_->Open(path.c_str()));
    }
  }
  void TearDown() override {
    window_->Close();
    if (pipe_ != nullptr) {
      pclose(pipe_);
    }
  }

  // Reads through the window and checks the result against the file; a
  // pipe's spool holds no more than one fill beyond the furthest read.
  void ExpectRead(int32_t offset, int32_t count) {
    SCOPED_TRACE(testing::Message() << "offset " << offset << " count " << count);
    std::vector<uint8_t> got(static_cast<size_t>(std::max(count, 0)) + 1, 0xEE);
    const int32_t expected =
        offset < 0 || count <= 0 || offset >= kFileSize ? 0 : std::min(count, kFileSize - offset);
    ASSERT_EQ(window_->Read(offset, got.data(), count), expected);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + expected, content_.begin() + offset));
    EXPECT_EQ(got[static_cast<size_t>(expected)], 0xEE);
    if (expected > 0) {
      furthest_ = std::max<int64_t>(furthest_, offset + expected);
    }
    if (GetParam()) {
      EXPECT_LE(window_->Size(), furthest_ + FileWindow::kSize);
    }
  }

  d88test::TempDir dir_;
  Bytes content_;
  std::FILE* pipe_ = nullptr;
  int64_t furthest_ = 0;
  std::unique_ptr<FileWindow> window_ = std::make_unique<FileWindow>();
};

INSTANTIATE_TEST_SUITE_P(FileAndPipe, FileWindowTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? "Pipe" : "File";
                         });

TEST_P(FileWindowTest, ReadsThatStraddleSlideOrPassTheEnd) {
  const int32_t size = FileWindow::kSize;
  const struct {
    int32_t offset, count;
  } reads[] = {
      {0, 16},
      {size - 8, 16},
      {16, 100},  // back into what a slide kept
      {size / 2, 16},
      {size * 2, 4352},
      {size * 2 - 100, 300},
      {size - 1, 1},
      {kFileSize - 10, 16},
      {kFileSize, 16},
      {kFileSize + 5, 1},
      {100, size / 2},
      {100, size / 2 + 1},  // the largest windowed read, and beyond
      {0, kFileSize + 10},
      {INT32_MAX - 4, 16},
      {-1, 16},
      {0, 0},
      {10, -5},
  };
  for (const auto& read : reads) {
    ExpectRead(read.offset, read.count);
  }
}

TEST_P(FileWindowTest, RandomWalksMatchTheFile) {
  // Walks that step forward record by record and jump back to a track
  // start, as the reader does, mixed with jumps anywhere.
  std::mt19937 random(7);
  int32_t trackStart = 0;
  int32_t position = 0;
  for (int i = 0; i < 20000; ++i) {
    const uint32_t choice = random() % 16;
    if (choice == 0) {
      trackStart = static_cast<int32_t>(random() % kFileSize);
      position = trackStart;
    } else if (choice < 4) {
      position = trackStart;
    }
    const int32_t count = choice == 15 ? static_cast<int32_t>(random() % 70000) : 16;
    ExpectRead(position, count);
    if (HasFatalFailure()) {
      return;
    }
    position += 16 + static_cast<int32_t>(random() % 300);
  }
}

// A pipe's size is known once a read meets its end, or FindEnd looks for
// it; looking stops at the limit it is given.
TEST_P(FileWindowTest, APipesSizeIsKnownAtItsEnd) {
  EXPECT_EQ(window_->SizeKnown(), !GetParam());
  EXPECT_EQ(window_->FindEnd(kFileSize / 2), !GetParam());
  EXPECT_EQ(window_->Size(), GetParam() ? kFileSize / 2 : kFileSize);
  EXPECT_TRUE(window_->FindEnd(kFileSize + 1));
  EXPECT_EQ(window_->Size(), kFileSize);
  ExpectRead(kFileSize - 100, 200);
  EXPECT_FALSE(window_->HasError());
}

TEST_P(FileWindowTest, ClosedWindowReadsNothing) {
  window_->Close();
  uint8_t byte = 0xEE;
  EXPECT_FALSE(window_->IsOpen());
  EXPECT_EQ(window_->Read(0, &byte, 1), 0);
  EXPECT_EQ(byte, 0xEE);
}

}  // namespace
