// SPDX-License-Identifier: MIT
// The loadable desktop driver: everything is in the tickwise_qt library,
// whose entry point tickwise_desktop_driver() the program looks up.
