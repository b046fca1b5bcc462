// A shared library that is no package: it exports none of a package's entry points.
extern "C" __attribute__((visibility("default"))) int zan_test_not_a_package() {
  return 42;
}
