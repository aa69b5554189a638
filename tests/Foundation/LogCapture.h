#pragma once
// The shared log capture, for the Foundation tests that check a refusal is said.

#include "support/TestSupport.h"

using zvtest::LogCapture;
