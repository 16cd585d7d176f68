/*
 * Hands the command line to runApplication, whose result becomes the exit code.
 */
#include "app/application_entry.h"

int main(int argc, char** argv) {
    return brivane::app::runApplication(argc, argv);
}
