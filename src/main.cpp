#include "src/lib/run.h"

int main() {
  tessamo::run();
}
