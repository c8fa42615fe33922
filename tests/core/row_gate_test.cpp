/*
 * Checks a gate that lets a reader thread block until enough rows are published or the writer
 * gives up. Each test runs the reader through std::async, so its future shows whether Await is
 * still blocked and carries its exception back.
 */
#include "core/row_gate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace glim {
namespace {

using namespace std::chrono_literals;

TEST(RowGate, AReaderWaitsForTheRowsItNeeds) {
  RowGate gate;
  gate.Publish(10);
  gate.Await(10);  // there already: no wait
  auto reader = std::async(std::launch::async, [&] { gate.Await(25); });
  // The timeout is the expected result: the reader must still be blocked.
  EXPECT_EQ(reader.wait_for(50ms), std::future_status::timeout);
  gate.Publish(20);
  EXPECT_EQ(reader.wait_for(50ms), std::future_status::timeout);
  gate.Publish(25);
  EXPECT_EQ(reader.wait_for(5s), std::future_status::ready);
  reader.get();
  gate.Publish(3);  // never goes back
  gate.Await(25);
}

TEST(RowGate, AbandonedRowsEndTheWaitWithCaptureAborted) {
  RowGate gate;
  gate.Publish(4);
  auto reader = std::async(std::launch::async, [&] { gate.Await(8); });
  EXPECT_EQ(reader.wait_for(50ms), std::future_status::timeout);
  gate.Abandon();
  // Asserted because get() would block on a reader that never ends.
  ASSERT_EQ(reader.wait_for(5s), std::future_status::ready);
  EXPECT_THROW(reader.get(), CaptureAborted);
  gate.Await(4);  // rows published before stay readable
}

}  // namespace
}  // namespace glim
