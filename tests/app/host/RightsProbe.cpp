// Answers, on its standard output, whether the process it runs in may open the card devices.
#include <cstdio>

#include "app/host/Rights.h"

int main() {
  std::printf("%d\n", host::mayOpenCardDevices() ? 1 : 0);
  return 0;
}
