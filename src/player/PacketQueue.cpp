/*
 * Holds kit packet records in a deque under one mutex, with a running byte total and a serial that
 * each flushAndMark raises. The read thread adds records with put or putEmpty, and a decoder
 * thread blocks in get until a record arrives, abort is set, or its deadline passes. Each record
 * carries the serial in force when it went in, so a decoder compares it with serial() to drop
 * records queued before the latest marker. Flushes swap the records out under the lock and free
 * their packets after releasing it.
 */
#include "player/PacketQueue.h"

extern "C" {
#include <libavcodec/packet.h>
}

namespace ovd {

namespace {
// What one queued record costs besides its payload, as the byte limits count it.
constexpr std::int64_t kNodeBytes = sizeof(KitPacket) + sizeof(void*);
}  // namespace

// The serial goes from 0 to 1 here, so this marker and every packet before the first flushAndMark
// carry serial 1.
PacketQueue::PacketQueue() {
  std::lock_guard lock(mu_);
  KitPacket marker;
  marker.flush = true;
  marker.serial = ++serial_;
  push(std::move(marker));
}

PacketQueue::~PacketQueue() { flush(); }

bool PacketQueue::push(KitPacket&& p) {
  // A record costs its payload plus kNodeBytes, and a marker without a packet costs only
  // kNodeBytes; get subtracts the same amount, so bytes_ returns to 0 when the queue drains.
  bytes_ += (p.packet ? p.packet->size : 0) + kNodeBytes;
  items_.push_back(std::move(p));
  cv_.notify_one();
  return true;
}

bool PacketQueue::put(AVPacket* packet, int mediaSequenceChanged, double timeCorrection) {
  AVPacket* own = av_packet_alloc();
  if (!own) {
    av_packet_unref(packet);
    return false;
  }
  // The payload moves before the lock is taken, so even an aborted queue leaves the caller's
  // packet empty.
  av_packet_move_ref(own, packet);
  std::lock_guard lock(mu_);
  if (abort_) {
    av_packet_free(&own);
    return false;
  }
  KitPacket p;
  p.packet = own;
  p.mediaSequenceChanged = mediaSequenceChanged;
  p.timeCorrection = timeCorrection;
  p.serial = serial_;
  return push(std::move(p));
}

bool PacketQueue::putEmpty(int streamIndex) {
  AVPacket* empty = av_packet_alloc();
  if (!empty) return false;
  empty->stream_index = streamIndex;
  // put moves the empty packet's reference into the queue, so freeing `empty` here releases only
  // its shell.
  bool ok = put(empty);
  av_packet_free(&empty);
  return ok;
}

void PacketQueue::flushAndMark() {
  std::deque<KitPacket> old;
  {
    std::lock_guard lock(mu_);
    old.swap(items_);
    bytes_ = 0;
    KitPacket marker;
    marker.flush = true;
    marker.serial = ++serial_;
    push(std::move(marker));
  }
  // Freed outside the lock, so a decoder waiting in get is not held up by av_packet_free.
  for (auto& p : old) release(p);
}

void PacketQueue::flush() {
  std::deque<KitPacket> old;
  {
    std::lock_guard lock(mu_);
    old.swap(items_);
    bytes_ = 0;
  }
  for (auto& p : old) release(p);
}

void PacketQueue::abort() {
  std::lock_guard lock(mu_);
  abort_ = true;
  cv_.notify_all();
}

bool PacketQueue::aborted() const {
  std::lock_guard lock(mu_);
  return abort_;
}

int PacketQueue::get(KitPacket& out) {
  return get(out, std::chrono::steady_clock::time_point::max());
}

int PacketQueue::get(KitPacket& out, std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mu_);
  for (;;) {
    if (abort_) return -1;
    if (!items_.empty()) {
      out = std::move(items_.front());
      items_.pop_front();
      bytes_ -= (out.packet ? out.packet->size : 0) + kNodeBytes;
      return 1;
    }
    // With a deadline, a timeout returns 0 only if nothing arrived and abort is unset; otherwise
    // the loop checks again.
    if (deadline == std::chrono::steady_clock::time_point::max()) {
      cv_.wait(lock);
    } else if (cv_.wait_until(lock, deadline) == std::cv_status::timeout && items_.empty() &&
               !abort_) {
      return 0;
    }
  }
}

int PacketQueue::count() const {
  std::lock_guard lock(mu_);
  return static_cast<int>(items_.size());
}

std::int64_t PacketQueue::bytes() const {
  std::lock_guard lock(mu_);
  return bytes_;
}

int PacketQueue::serial() const {
  std::lock_guard lock(mu_);
  return serial_;
}

void PacketQueue::wake() {
  std::lock_guard lock(mu_);
  cv_.notify_all();
}

void PacketQueue::release(KitPacket& p) {
  if (p.packet) av_packet_free(&p.packet);
  p.packet = nullptr;
}

}  // namespace ovd
