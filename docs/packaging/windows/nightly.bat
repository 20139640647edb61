@echo off
rem Nightly maintenance of a Morvalux board, by hand or from Task Scheduler:
rem     nightly.bat [BOARD]
rem BOARD is the board's main directory (C:\BBS when none is given); the programs are taken
rem from the folder above this one (C:\Morvalux when the zip was unpacked there). SLIMROLL's
rem start settles a pack that a cut (a shutdown, a closed window, a power loss) left unfinished,
rem BOARDCHECK looks at the board, TOLLSET is previewed and then run, each with its log in
rem BOARD\LOGS. The batch stops at the first step whose status is not 0 (BOARDCHECK: 2 or more)
rem and ends with that status, so that Task Scheduler's "Last Run Result" shows it (0 is
rem success); the settling step alone goes on whatever its status. A status of 75 (another run
rem holds the board, nothing was changed) starts the night again from its first step, every
rem step being safe to repeat, after MORVALUX_RETRY_WAIT seconds (60 when unset), up to
rem MORVALUX_TRIES starts in all (3 when unset); after that 75 ends the batch like any status.
rem Every night at 03:00, as the user who runs the board:
rem     schtasks /Create /TN "Morvalux nightly" /SC DAILY /ST 03:00 ^
rem       /TR "C:\Morvalux\examples\nightly.bat C:\BBS"
setlocal
set "TOOLS=%~dp0.."
set "BOARD=%~1"
if "%BOARD%"=="" set "BOARD=C:\BBS"
cd /d "%BOARD%"
if %ERRORLEVEL% neq 0 (
    echo nightly: the board folder %BOARD% cannot be reached
    exit /b 3
)
if not exist LOGS mkdir LOGS
if "%MORVALUX_RETRY_WAIT%"=="" set "MORVALUX_RETRY_WAIT=60"
if "%MORVALUX_TRIES%"=="" set "MORVALUX_TRIES=3"
set "TRY=0"

:night
set /a TRY+=1
echo nightly: started %DATE% %TIME% (start %TRY% of %MORVALUX_TRIES%) >> LOGS\nightly.log

rem First, before anything can stop the night: an interrupted pack is finished or undone at
rem SLIMROLL's start, before its prompt, which reads the end of input (NUL) as no and ends with
rem 1 ("Aborted."). A board it could not settle is still mixed, and BOARDCHECK's log says so.
set "STEP=slimroll (settling)"
"%TOOLS%\slimroll.exe" < NUL > LOGS\slimroll-settle.log 2>&1
echo nightly: %STEP% ended with status %ERRORLEVEL% >> LOGS\nightly.log

rem Status 1 is findings worth reading in the log; 2 is a board that cannot be checked.
set "STEP=boardcheck"
"%TOOLS%\boardcheck.exe" > LOGS\boardcheck.log 2>&1
if %ERRORLEVEL% geq 2 goto failed

rem The preview changes nothing; it lists the costs the run would change. Status 73 is a
rem file list the run would have to leave (held by another program, a failed read or write,
rem a write-protected disk): logged, and the run still re-costs every other list.
set "STEP=tollset --dry-run"
"%TOOLS%\tollset.exe" --dry-run > LOGS\tollset-preview.log 2>&1
if %ERRORLEVEL% equ 73 (
    echo nightly: %STEP% ended with status 73: a file list would be left as it is; see LOGS\tollset-preview.log >> LOGS\nightly.log
) else if %ERRORLEVEL% neq 0 goto failed

rem The run: no question asked, one summary line at the end of the log. Status 73 is a file
rem list it had to leave, named in the log: a failure, though every other list is done.
set "STEP=tollset --yes"
"%TOOLS%\tollset.exe" --yes > LOGS\tollset.log 2>&1
if %ERRORLEVEL% neq 0 goto failed

echo nightly: done >> LOGS\nightly.log
exit /b 0

:failed
set "STATUS=%ERRORLEVEL%"
if "%STATUS%"=="75" if %TRY% lss %MORVALUX_TRIES% (
    echo nightly: %STEP% ended with status 75: another run holds the board; trying again in %MORVALUX_RETRY_WAIT% s >> LOGS\nightly.log
    if %MORVALUX_RETRY_WAIT% gtr 0 timeout /t %MORVALUX_RETRY_WAIT% /nobreak > NUL
    goto night
)
echo nightly: %STEP% ended with status %STATUS%; see the logs in %BOARD%\LOGS >> LOGS\nightly.log
echo nightly: %STEP% ended with status %STATUS%; see the logs in %BOARD%\LOGS
exit /b %STATUS%
