// ProblemData is part of the public library (include/plumex); the kernel reads it.
#pragma once

#include "plumex/problem_data.hpp"
