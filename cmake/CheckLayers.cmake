# Fails when a file includes a header of a layer above its own, or when the
# engine, the host or the clipboard plug-in includes application code. Inside
# the controllers' layer the folders go one way too: services below state,
# state below features, so no two controllers' folders include each other.
# The views never include the service's API facade or its endpoint classes,
# the raw client or the local store: they reach all three through a
# controller; nor do they name the facade, save at the composition root.
# Value types that live beside them in their own headers may be included.
# The pages, the shared widgets and the phone screens declare no
# change-notifying controller of their own: those live in app/features (or
# app/state), so that both forms can share them. The desktop's own state
# folders keep only the change-notifying controllers that are the desktop's
# alone, each named below with why.
# Run as: cmake -DROOT=<source dir> -P CheckLayers.cmake

cmake_minimum_required(VERSION 3.25)

function(layer_of path out)
  if(path MATCHES "^models/")
    set(${out} 1 PARENT_SCOPE)
  elseif(path MATCHES "^data/")
    set(${out} 2 PARENT_SCOPE)
  elseif(path MATCHES "^(services|state|features)/")
    set(${out} 3 PARENT_SCOPE)
  elseif(path MATCHES "^(design|widgets|desktop|ui)/")
    set(${out} 4 PARENT_SCOPE)
  else()
    set(${out} 0 PARENT_SCOPE)
  endif()
endfunction()

# The rank of a controllers' folder: a file may include its own folder's and
# lower ranks only.
function(controller_rank_of path out)
  if(path MATCHES "^services/")
    set(${out} 1 PARENT_SCOPE)
  elseif(path MATCHES "^state/")
    set(${out} 2 PARENT_SCOPE)
  elseif(path MATCHES "^features/")
    set(${out} 3 PARENT_SCOPE)
  else()
    set(${out} 0 PARENT_SCOPE)
  endif()
endfunction()

# Headers a view may never include: the facade and its endpoint classes, the
# raw client and the service's paths, and the local store.
set(view_never_headers
  "^data/api/[a-z_]+_api\\.h$"
  "^data/api/endpoint_support\\.h$"
  "^data/api_paths\\.h$"
  "^data/api_client[a-z_]*\\.h$"
  "^data/api_exchange\\.h$"
  "^data/store/local_store[a-z_]*\\.h$"
  "^data/store/sql_[a-z_]+\\.h$")

# Files of the views' folders that may still include one of them: none. A
# view that needs a new call gets it from a controller, not from this list.
set(view_never_allowed "")

# Nor does a view name the facade (QuorvelApi) or ask a locator for it
# (`api()`): an open project's controllers come from the one recipe for each
# that its session holds (features/projects/project_controllers.h), the
# others from the locator's controllers() (features/account/app_controllers.h),
# so the desktop and the phone make each the same way. The line sits at the
# composition root, whose files may name it: the desktop's start and its
# shell, which open a project's session and give it its inputs; the desktop's
# locator and the desktop-only controllers it makes (desktop/state); and the
# window-wide coordinators that the start makes and no page shows
# (desktop/coordinators, desktop/local_imports). Tests and demos make the stack
# themselves.
set(facade_root_files
  "^desktop/desktop_start\\.(h|cpp)$"
  "^desktop/shell/desktop_shell\\.(h|cpp)$"
  "^desktop/state/"
  "^desktop/coordinators/"
  "^desktop/local_imports/")

# Tests, their fixtures and the demo programs (`*_demo.cpp`), which make the
# service stack themselves as the composition root does.
function(is_test_source path out)
  if(path MATCHES "_test\\.cpp$" OR path MATCHES "_test_fixture\\.h$" OR path MATCHES "_demo\\.cpp$")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# The views' folders whose files (tests aside) may not declare a class
# derived from ChangeNotifier: none may, so there is no list of exceptions.
# (The desktop's own window-wide state, such as its navigator and
# preferences, lives in app/desktop/state and app/desktop/navigation.)
set(no_controller_folders "^desktop/pages/" "^widgets/" "^ui/")

# The desktop's state, imports and navigation folders may declare a class
# derived from ChangeNotifier only when it is the desktop window's alone; a
# controller the phone and tablet screens need too belongs in app/features
# (a desktop class may still derive from one there and add the window's
# part, as the import coordinator does).
set(desktop_state_folders "^desktop/state/" "^desktop/local_imports/" "^desktop/navigation/")
set(desktop_only_controllers
  # The window's composition of services, and the host the controllers call.
  DesktopServices
  # The command palette of the desktop window.
  PaletteController
  # The workspace chrome's panes, rails and their widths.
  WorkspaceChrome
  # The desktop's routes and their history.
  DesktopNavigator
  # This computer's window, tray, hot key, pane and watched folder settings.
  PreferencesController)

set(failures "")
file(GLOB_RECURSE app_files RELATIVE "${ROOT}/app" "${ROOT}/app/*.h" "${ROOT}/app/*.cpp")
foreach(file IN LISTS app_files)
  layer_of("${file}" own)
  if(own EQUAL 0)
    continue()
  endif()
  set(view_allowed FALSE)
  if(own EQUAL 4)
    is_test_source("${file}" view_allowed)
    if("${file}" IN_LIST view_never_allowed)
      set(view_allowed TRUE)
    endif()
  endif()
  if(own EQUAL 4 AND NOT view_allowed)
    set(facade_root FALSE)
    foreach(root_file IN LISTS facade_root_files)
      if(file MATCHES "${root_file}")
        set(facade_root TRUE)
      endif()
    endforeach()
    if(NOT facade_root)
      file(READ "${ROOT}/app/${file}" source)
      # A semicolon would split the line in CMake's list.
      string(REPLACE ";" "," source "${source}")
      string(REGEX MATCHALL "[^\n]*(QuorvelApi|[.>]api\\(\\))[^\n]*" named "${source}")
      foreach(line IN LISTS named)
        string(STRIP "${line}" line)
        string(APPEND failures
          "app/${file} names the service's facade (${line}): a view gets its controllers from its project's "
          "session or the locator's controllers()\n")
      endforeach()
    endif()
  endif()
  if(own EQUAL 4)
    is_test_source("${file}" test_source)
    set(controller_banned FALSE)
    foreach(folder IN LISTS no_controller_folders)
      if(file MATCHES "${folder}")
        set(controller_banned TRUE)
      endif()
    endforeach()
    if(controller_banned AND NOT test_source)
      file(READ "${ROOT}/app/${file}" text)
      # A class or struct head whose bases (on one line or several) name
      # ChangeNotifier.
      string(REGEX MATCHALL "(class|struct)[ \t\n]+[A-Za-z_0-9]+[^;{}()]*:[^;{}()]*ChangeNotifier[^;{}()]*{"
             heads "${text}")
      foreach(head IN LISTS heads)
        string(REGEX REPLACE "^(class|struct)[ \t\n]+([A-Za-z_0-9]+).*" "\\2" name "${head}")
        string(APPEND failures
          "app/${file} declares ${name}, a change-notifying controller: it belongs in app/features\n")
      endforeach()
    endif()
  endif()
  set(desktop_state FALSE)
  foreach(folder IN LISTS desktop_state_folders)
    if(file MATCHES "${folder}")
      set(desktop_state TRUE)
    endif()
  endforeach()
  is_test_source("${file}" desktop_test_source)
  if(desktop_state AND NOT desktop_test_source)
    file(READ "${ROOT}/app/${file}" text)
    string(REGEX MATCHALL "(class|struct)[ \t\n]+[A-Za-z_0-9]+[^;{}()]*:[^;{}()]*ChangeNotifier[^;{}()]*{"
           heads "${text}")
    foreach(head IN LISTS heads)
      string(REGEX REPLACE "^(class|struct)[ \t\n]+([A-Za-z_0-9]+).*" "\\2" name "${head}")
      if(NOT name IN_LIST desktop_only_controllers)
        string(APPEND failures
          "app/${file} declares ${name}, a change-notifying controller the desktop does not keep alone: "
          "it belongs in app/features\n")
      endif()
    endforeach()
  endif()
  file(STRINGS "${ROOT}/app/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*" "\\1" header "${line}")
    layer_of("${header}" theirs)
    # The phone and tablet views and the desktop's share the design and the
    # widgets below them, never each other.
    if((file MATCHES "^ui/" AND header MATCHES "^desktop/") OR (file MATCHES "^desktop/" AND header MATCHES "^ui/"))
      string(APPEND failures "app/${file} includes ${header}: app/ui and app/desktop never include each other\n")
    endif()
    if(theirs GREATER own)
      string(APPEND failures "app/${file} (layer ${own}) includes ${header} (layer ${theirs})\n")
    elseif(own EQUAL 4 AND theirs EQUAL 2 AND NOT view_allowed)
      foreach(never IN LISTS view_never_headers)
        if(header MATCHES "${never}")
          string(APPEND failures
            "app/${file} includes ${header}: a view reaches the service and the store through a controller\n")
        endif()
      endforeach()
    elseif(own EQUAL 3 AND theirs EQUAL 3)
      controller_rank_of("${file}" own_rank)
      controller_rank_of("${header}" their_rank)
      if(their_rank GREATER own_rank)
        string(APPEND failures "app/${file} includes ${header}: services, state and features include only downwards\n")
      endif()
    endif()
  endforeach()
endforeach()

file(GLOB_RECURSE native_files RELATIVE "${ROOT}"
  "${ROOT}/engine/*.h" "${ROOT}/engine/*.cpp" "${ROOT}/host/*.h" "${ROOT}/host/*.cpp"
  "${ROOT}/quorvel_clipboard/plugin/*.h" "${ROOT}/quorvel_clipboard/plugin/*.cpp")
foreach(file IN LISTS native_files)
  file(STRINGS "${ROOT}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*" "\\1" header "${line}")
    layer_of("${header}" theirs)
    if(theirs GREATER 0 OR header MATCHES "^app/")
      string(APPEND failures "${file} includes application header ${header}\n")
    endif()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "Layering violations:\n${failures}")
endif()
message(STATUS "Layering: ${CMAKE_CURRENT_LIST_FILE} found no violation")
