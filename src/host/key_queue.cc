/*
 * Stamps each key with the buffer's discard count and feeds held keys in order.
 */
#include "host/key_queue.h"

namespace host {

void KeyQueue::add(Key key) {
  held_.push_back({key, buffer_.discards()});
  feed();
}

void KeyQueue::feed() {
  while (!held_.empty()) {
    const Held& next = held_.front();
    // A key read before a later discard is dropped; a full buffer keeps it at the front.
    if (next.discards == buffer_.discards() && !buffer_.push(next.key)) return;
    held_.pop_front();
  }
}

}  // namespace host
