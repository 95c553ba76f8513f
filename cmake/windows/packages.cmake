# What a Windows player downloads, made by packaging/windows/make-packages from
# the game's executable: BUILD/packages/kakemato-VERSION-setup.exe and
# kakemato-VERSION-windows-x86_64.zip (the windows-packages build preset).
if(TARGET kakemato)
  add_custom_target(windows_packages
    COMMAND ${PROJECT_SOURCE_DIR}/packaging/windows/make-packages $<TARGET_FILE:kakemato> ${PROJECT_VERSION}
            ${PROJECT_BINARY_DIR}/packages
    DEPENDS kakemato
    COMMENT "Making the Windows installer and zip"
    VERBATIM)
endif()
