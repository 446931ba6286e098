// The packet queue between the read thread and a decoder.
//
// It carries kit records rather than bare packets: the demuxed packet plus the two values the
// kit's own demuxers attach (the packet record of FFmpeg cannot grow), and the serial of the
// queue when the record went in. Every flush raises the serial and queues a flush marker, so a
// decoder can tell what was read before a seek and drop it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

struct AVPacket;

namespace ovd {

struct KitPacket {
  AVPacket* packet = nullptr;  // owned; none for the flush marker
  bool flush = false;          // tells the decoder to flush
  int mediaSequenceChanged = 0;
  double timeCorrection = 0;   // seconds
  int serial = 0;
};

class PacketQueue {
 public:
  // Created with its flush marker queued, so the decoder starts from a clean state.
  PacketQueue();
  ~PacketQueue();
  PacketQueue(const PacketQueue&) = delete;
  PacketQueue& operator=(const PacketQueue&) = delete;

  // Takes the packet's payload (the caller's packet is left empty). False when it could not be
  // queued (aborted or out of memory); the payload is then freed.
  bool put(AVPacket* packet, int mediaSequenceChanged = 0, double timeCorrection = 0);
  // An empty packet for `streamIndex`: drains the decoder at the end of the stream.
  bool putEmpty(int streamIndex);
  // Drops every queued packet, raises the serial and queues the flush marker.
  void flushAndMark();
  // Drops every queued packet without a marker (closing).
  void flush();
  void abort();
  bool aborted() const;

  // 1 with a record, -1 once aborted; waits until one of those. With a deadline, 0 when it
  // passed first.
  int get(KitPacket& out);
  int get(KitPacket& out, std::chrono::steady_clock::time_point deadline);

  int count() const;        // packets (flush marker included)
  std::int64_t bytes() const;  // payloads plus one node's size each
  int serial() const;

  // Wakes waiters without changing anything (used when a paused stream resumes).
  void wake();

  // Frees a record's packet.
  static void release(KitPacket& p);

 private:
  bool push(KitPacket&& p);  // under mu_
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<KitPacket> items_;
  std::int64_t bytes_ = 0;
  int serial_ = 0;
  bool abort_ = false;
};

}  // namespace ovd
