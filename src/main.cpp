#include "platform/ui/services.h"

int main(int argc, char** argv) { return ui::RunApplication(argc, argv); }
