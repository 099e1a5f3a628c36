// The program's entry when memory runs out at any allocation of a run: it
// must end with status 1 and never let the exception out (which would abort
// the process). The allocations are counted by a replacement of the global
// operator new that fails the n-th one while a case has it armed.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "app/program.h"
#include "console/console.h"
#include "support/screen_terminal.h"

// Sanitizers bring their own operator new; the sweep runs on the plain build.
#if defined(__SANITIZE_ADDRESS__)
#define QUORRIN_OWN_NEW 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORRIN_OWN_NEW 0
#endif
#endif
#ifndef QUORRIN_OWN_NEW
#define QUORRIN_OWN_NEW 1
#endif

namespace {

std::atomic<long> allocationsLeft{-1};  // -1: never fail
std::atomic<bool> failed{false};

#if QUORRIN_OWN_NEW
void* allocate(std::size_t size) {
  const long left = allocationsLeft.load();
  if (left == 0) {
    failed = true;
    throw std::bad_alloc();
  }
  if (left > 0) allocationsLeft = left - 1;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
#endif

}  // namespace

#if QUORRIN_OWN_NEW
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#endif

namespace quorrin {
namespace {

TEST(ProgramMemory, EveryAllocationThatFailsEndsTheRunWithStatusOne) {
  if (!QUORRIN_OWN_NEW) GTEST_SKIP() << "the sanitizer owns operator new here";
  int failures = 0;
  for (long n = 0; n < 400; ++n) {
    testing::ScreenTerminal screen(0, 0);
    useTerminal(screen);
    std::vector<std::string> words{"quorrin", "-Hex", "-Bogus"};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    failed = false;
    allocationsLeft = n;
    const int status = runEntry(static_cast<int>(argv.size()), argv.data());
    allocationsLeft = -1;
    EXPECT_EQ(status, 1) << "allocation " << n;
    if (!failed) break;  // the whole run fitted in n allocations: all swept
    ++failures;
  }
  EXPECT_GT(failures, 10) << "the sweep never reached the run's allocations";
  std::printf("%d allocations of the run failed in turn\n", failures);
}

}  // namespace
}  // namespace quorrin
