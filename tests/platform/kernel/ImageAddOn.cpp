// Exports one function and one variable for the image tests.
#include <cstdint>

extern "C" {
int32_t image_test_answer = 42;

int32_t image_test_function()
{
    return 7;
}
}
