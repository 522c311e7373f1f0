// The RunStop that a call ends with; a test failure when it returns normally.
#pragma once

#include <gtest/gtest.h>

#include "records/run_stop.hpp"

namespace plumex::records {

template <typename F>
RunStop stopOf(F&& f) {
  try {
    f();
  } catch (const RunStop& stop) {
    return stop;
  }
  ADD_FAILURE() << "no stop";
  return {};
}

}  // namespace plumex::records
