#pragma once
// The instance that the small test modules of the plug-in loader hand out.
struct TestPlugin {
  int id;
};
