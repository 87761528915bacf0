#pragma once

#include <QByteArray>

#include <atomic>
#include <string>
#include <thread>

// A stand-in for an object store on 127.0.0.1 that serves one object and
// drops the first GET of it half way, then answers the GETs that resume it
// (Range: bytes=N-) as it is told, which no real store can be made to do.
// It checks no signature. Each answer closes its connection.
class RangeStandIn {
public:
    enum class Resume {
        // 206, from N on: what a store must do.
        Honestly,
        // 200 and the whole object again.
        WithTheWholeObject,
        // 206 whose Content-Range starts at 0.
        FromTheStart,
        // 206 from N on, dropped again after a few bytes.
        DroppingAgain,
    };

    // `extra` bytes beyond the object follow its bytes in the first GET,
    // which then is not dropped.
    RangeStandIn(QByteArray object, Resume resume, qsizetype extra = 0);
    ~RangeStandIn();
    RangeStandIn(const RangeStandIn&) = delete;
    RangeStandIn& operator=(const RangeStandIn&) = delete;

    std::string endpoint() const;
    // The GETs answered so far.
    int gets() const { return gets_; }

private:
    void serve();
    void answer(int connection);

    QByteArray object_;
    Resume resume_;
    qsizetype extra_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> gets_{0};
    std::thread thread_;
};
