/*
 * Keeps the front end in use in one atomic pointer, stored with release and loaded with acquire,
 * so readers see the console fully built.
 */
#include "host/console.h"

#include <atomic>

namespace host {
namespace {
std::atomic<Console*> gActive{nullptr};
}  // namespace

Console* activeConsole() { return gActive.load(std::memory_order_acquire); }
void setActiveConsole(Console* console) { gActive.store(console, std::memory_order_release); }

}  // namespace host
