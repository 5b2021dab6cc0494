#pragma once
// Mounts a test makes are its process's own: the first call moves the process into a mount namespace
// of its own, so that its mounts are seen by no other process and vanish with it.
namespace testsupport {

// False where the process may not have one (not root).
bool enterPrivateMountNamespace();

}  // namespace testsupport
