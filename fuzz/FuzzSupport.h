#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// The fuzzer's bytes taken apart field by field; what is missing reads as zero or empty.
class FuzzInput
{
  public:
    FuzzInput(const uint8_t* data, size_t size) : mData(data), mSize(size) {}

    uint8_t byte() { return mAt < mSize ? mData[mAt++] : 0; }
    size_t remaining() const { return mSize - mAt; }

    template <typename T> T value()
    {
        T v{};
        const size_t n = std::min(sizeof(T), mSize - mAt);
        std::memcpy(&v, mData + mAt, n);
        mAt += n;
        return v;
    }

    // The bytes up to the next separator (or the end), the separator itself skipped.
    QByteArray field(char separator = '\0')
    {
        const size_t start = mAt;
        while (mAt < mSize && mData[mAt] != uint8_t(separator)) {
            ++mAt;
        }
        QByteArray bytes(reinterpret_cast<const char*>(mData + start), qsizetype(mAt - start));
        if (mAt < mSize) {
            ++mAt;
        }
        return bytes;
    }

    QByteArray rest()
    {
        QByteArray bytes(reinterpret_cast<const char*>(mData + mAt), qsizetype(mSize - mAt));
        mAt = mSize;
        return bytes;
    }

  private:
    const uint8_t* mData;
    size_t mSize;
    size_t mAt = 0;
};

// A property the code promises was broken: report it as a finding.
#define FUZZ_CHECK(condition, ...)                                                                           \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "broken: %s\n", #condition);                                                \
            std::fprintf(stderr, __VA_ARGS__);                                                               \
            std::fprintf(stderr, "\n");                                                                      \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)

// Qt's text conversions and time zone look-ups want an application object.
inline void fuzzApplication()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}
