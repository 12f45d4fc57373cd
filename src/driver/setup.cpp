#include "driver/setup.h"

namespace Main {

void setup_mode(run& r) { (void)r; }

}  // namespace Main
