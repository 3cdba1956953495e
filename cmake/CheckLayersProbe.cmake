# Plants a small tree beside the build and runs the layering check on it: a
# change-notifying controller planted in the desktop's state folder must be
# refused by name, while the desktop-only controllers, a desktop class that
# adds the window's part to a controller of app/features, and the controllers
# of app/features pass. A phone view that includes a desktop header, and a
# desktop page that includes a phone view, are refused; the phone view's
# include of the shared widgets passes.
# Run as: cmake -DCHECK=<CheckLayers.cmake> -DWORK=<scratch dir> -P CheckLayersProbe.cmake

cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
set(notifier "#include \"models/change_notifier.h\"\n")
file(WRITE "${WORK}/app/desktop/state/planted_controller.h"
  "${notifier}class PlantedController\n    : public ChangeNotifier {\n};\n")
file(WRITE "${WORK}/app/desktop/navigation/desktop_navigator.h"
  "${notifier}class DesktopNavigator : public ChangeNotifier {\n};\n")
file(WRITE "${WORK}/app/features/capture/import_controller.h"
  "${notifier}class ImportController : public ChangeNotifier {\n};\n")
file(WRITE "${WORK}/app/desktop/local_imports/import_coordinator.h"
  "#include \"features/capture/import_controller.h\"\n"
  "class ImportCoordinator : public ImportController, public ImportActions {\n};\n")
file(WRITE "${WORK}/app/desktop/local_imports/import_coordinator_test.cpp"
  "${notifier}class FakeImports : public ChangeNotifier {\n};\n")
file(WRITE "${WORK}/app/ui/kit/planted_row.h" "#include \"desktop/pages/library/library_page.h\"\n")
file(WRITE "${WORK}/app/desktop/pages/planted_page.h" "#include \"ui/kit/pressable.h\"\n")
file(WRITE "${WORK}/app/ui/kit/kept_row.h" "#include \"widgets/text_label.h\"\n")

execute_process(COMMAND "${CMAKE_COMMAND}" -DROOT=${WORK} -P "${CHECK}"
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(said "${out}${err}")
set(problems "")
if(result EQUAL 0)
  string(APPEND problems "the check passed a tree with a planted controller\n")
endif()
if(NOT said MATCHES "app/desktop/state/planted_controller\\.h declares PlantedController")
  string(APPEND problems "the planted controller is not named\n")
endif()
foreach(planted IN ITEMS "app/ui/kit/planted_row\\.h includes desktop/" "app/desktop/pages/planted_page\\.h includes ui/")
  if(NOT said MATCHES "${planted}")
    string(APPEND problems "an include between app/ui and app/desktop is not refused (${planted})\n")
  endif()
endforeach()
if(said MATCHES "kept_row")
  string(APPEND problems "a phone view's include of the shared widgets is refused\n")
endif()
foreach(kept IN ITEMS DesktopNavigator ImportController ImportCoordinator FakeImports)
  if(said MATCHES "declares ${kept}")
    string(APPEND problems "${kept} is refused, but it may stay where it is\n")
  endif()
endforeach()
if(problems)
  message(FATAL_ERROR "Layering probe:\n${problems}The check said:\n${said}")
endif()
message(STATUS "Layering probe: the planted controller was refused, the kept ones passed")
