// The main of the wizard's test programs: the program's Application around the test cases.
// Without a platform named in the environment the windows are made offscreen.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/ui/Application.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  testing::InitGoogleTest(&argc, argv);
  ui::Application application(argc, argv);
  return RUN_ALL_TESTS();
}
