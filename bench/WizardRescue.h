#pragma once
// A whole rescue through the controller as the wizard's scan loop runs it, without its window:
// progress polled every 50 ms and each new record fetched. A failed rescue ends the benchmark.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "common/QzException.h"
#include "controller/TandrelController.h"

// The number of records found.
inline unsigned rescueAsTheWizardDoes(TandrelController& controller, char letter) {
  unsigned fetched = 0;
  try {
    controller.rescue(letter, 1);
    for (;;) {
      const unsigned long progress = controller.getRescueProgress();
      for (; fetched < controller.getNumberOfRescueFiles(); ++fetched) controller.getArchiveFileInfo(fetched);
      if (progress == 100) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  } catch (const QzIOException& error) {
    std::fprintf(stderr, "the rescue failed with error %lu\n", error.getErrorCode());
    std::exit(1);
  }
  return fetched;
}
