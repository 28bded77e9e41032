#pragma once

#include <cstdint>

// A failure that ends a program run or refuses a machine operation: a negative code
// (0 is success) and a detail word that only some codes use (-105: bit i set means the
// servo drive of logical axis i is not ready). Copied, returned and thrown by value.
class Error_t {
public:
    explicit Error_t(int32_t code) : code_(code) {}

    int32_t GetCode() const { return code_; }
    uint32_t GetDetail() const { return detail_; }
    void SetDetail(uint32_t detail) { detail_ = detail; }

private:
    int32_t code_;
    uint32_t detail_ = 0;
};
