// The process environment.
#pragma once

namespace tw {

class Environment {
  public:
    virtual ~Environment() = default;
    // The value of an environment variable, or nullptr when it is not set.
    virtual const char* getEnv(const char* name) = 0;
};

}  // namespace tw
