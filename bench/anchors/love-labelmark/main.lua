-- labelmark for LOVE 11.x: N labels of 20 characters (DejaVu Sans, 16 px) drawn with love.graphics.print
--   love love-labelmark/ MODE N WARMUP_S MEASURE_S PNG
--   MODE: changing -> every label prints a new string every frame
--         static   -> the strings are made once
-- Label i stands where kelvor's and SFML's label i stands; PNG is not used. The measuring and
-- love.run are those of the bench-anchors bunnymark.
local W, H = 1536, 864
local FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
local variant, n, warmup, measure
local mode, font
local texts, xs, ys = {}, {}, {}
local frame = 0

-- process CPU time (all threads, incl. llvmpipe's) via getrusage, falling back to os.clock
local ok, ffi = pcall(require, "ffi")
local cpu_time, cpu_main, clk_tck, getpid
if ok then
  ffi.cdef[[
    struct anch_timeval { long tv_sec; long tv_usec; };
    struct anch_rusage { struct anch_timeval ru_utime; struct anch_timeval ru_stime; long pad[14]; };
    int getrusage(int who, struct anch_rusage *usage);
    long sysconf(int name);
    int getpid(void);
  ]]
  local ru = ffi.new("struct anch_rusage")
  cpu_time = function()
    ffi.C.getrusage(0, ru) -- RUSAGE_SELF
    return tonumber(ru.ru_utime.tv_sec) + tonumber(ru.ru_utime.tv_usec) * 1e-6
         + tonumber(ru.ru_stime.tv_sec) + tonumber(ru.ru_stime.tv_usec) * 1e-6
  end
  -- this (main) thread only: Lua game loop, GL driver front end, llvmpipe binning, present
  cpu_main = function()
    ffi.C.getrusage(1, ru) -- RUSAGE_THREAD
    return tonumber(ru.ru_utime.tv_sec) + tonumber(ru.ru_utime.tv_usec) * 1e-6
         + tonumber(ru.ru_stime.tv_sec) + tonumber(ru.ru_stime.tv_usec) * 1e-6
  end
  clk_tck = tonumber(ffi.C.sysconf(2)) -- _SC_CLK_TCK
  getpid = function() return tonumber(ffi.C.getpid()) end
else
  cpu_time = os.clock
  cpu_main = function() return 0 / 0 end
  clk_tck = 100
end

-- CPU seconds of another process (the Xvfb server) from /proc/PID/stat, or nil
local function proc_cpu(pid)
  if not pid or pid == "" then return nil end
  local f = io.open("/proc/" .. pid .. "/stat", "r")
  if not f then return nil end
  local s = f:read("*a"); f:close()
  local rest = s:match("^.*%)%s+(.*)$")
  if not rest then return nil end
  local fields = {}
  for tok in rest:gmatch("%S+") do fields[#fields + 1] = tok end
  -- after "(comm)": field 3 is fields[1]; utime = field 14, stime = field 15
  return (tonumber(fields[12]) + tonumber(fields[13])) / clk_tck
end

local function label_text(i, f)
  return string.format("L%04d frame %08d", i % 10000, f % 100000000)
end

function love.load(args)
  mode = args[1] or "changing"
  n = tonumber(args[2] or "500")
  warmup = tonumber(args[3] or "2")
  measure = tonumber(args[4] or "10")
  if mode ~= "changing" and mode ~= "static" then error("unknown mode " .. tostring(mode)) end
  variant = "print-" .. mode
  local f = assert(io.open(FONT, "rb")); local bytes = f:read("*a"); f:close()
  font = love.graphics.newFont(love.filesystem.newFileData(bytes, "DejaVuSans.ttf"), 16)
  love.graphics.setFont(font)
  love.graphics.setBackgroundColor(32 / 255, 32 / 255, 48 / 255)
  for i = 0, n - 1 do
    xs[i] = (i * 37) % (W - 200)
    ys[i] = (i * 23) % (H - 24)
    texts[i] = label_text(i, 0)
  end
end

function love.update(dt)
  frame = frame + 1
  if mode == "changing" then
    for i = 0, n - 1 do texts[i] = label_text(i, frame) end
  end
end

function love.draw()
  local print = love.graphics.print
  love.graphics.setColor(1, 1, 1, 1)
  for i = 0, n - 1 do print(texts[i], xs[i], ys[i]) end
end

-- love.run as in LOVE 11.4's default, minus its love.timer.sleep(0.001) per frame
-- (that would cap every engine-loop at < 1000 fps), plus the frame counting.
function love.run()
  if love.load then love.load(love.arg.parseGameArguments(arg), arg) end
  if love.timer then love.timer.step() end
  local t0 = love.timer.getTime()
  local frames, phase = 0, "warmup"
  local m_t, m_frames, m_cpu, m_main, m_x, drawcalls = 0, 0, 0, 0, nil, 0
  local xpid = os.getenv("XVFB_PID")
  local hard_stop = t0 + warmup + measure + 20

  return function()
    if love.event then
      love.event.pump()
      for name, a, b, c, d, e, f in love.event.poll() do
        if name == "quit" then
          if not love.quit or not love.quit() then return a or 0 end
        end
        love.handlers[name](a, b, c, d, e, f)
      end
    end
    local dt = love.timer.step()
    love.update(dt)
    if love.graphics and love.graphics.isActive() then
      love.graphics.origin()
      love.graphics.clear(love.graphics.getBackgroundColor())
      love.draw()
      drawcalls = love.graphics.getStats().drawcalls
      love.graphics.present()
    end
    frames = frames + 1
    local now = love.timer.getTime()
    if phase == "warmup" and now - t0 >= warmup then
      phase, m_t, m_frames, m_cpu, m_main, m_x = "measure", now, frames, cpu_time(), cpu_main(), proc_cpu(xpid)
    elseif phase == "measure" and now - m_t >= measure then
      local wall, fr, cpu, cmain = now - m_t, frames - m_frames, cpu_time() - m_cpu, cpu_main() - m_main
      local x1 = proc_cpu(xpid)
      local xms = (m_x and x1) and string.format("%.3f", (x1 - m_x) * 1000 / fr) or "na"
      local threads = "na"
      if getpid then
        local p = io.popen("ls /proc/" .. getpid() .. "/task | wc -l")
        if p then threads = p:read("*l") or "na"; p:close() end
      end
      print(string.format(
        "RESULT engine=love variant=%s n=%d frames=%d wall_s=%.3f fps=%.2f cpu_ms_per_frame=%.3f main_ms_per_frame=%.3f cpu_cores=%.2f xvfb_ms_per_frame=%s drawcalls=%d threads=%s lp_num_threads=%s",
        variant, n, fr, wall, fr / wall, cpu * 1000 / fr, cmain * 1000 / fr, cpu / wall, xms, drawcalls, threads,
        os.getenv("LP_NUM_THREADS") or "unset"))
      io.stdout:flush()
      return 0
    end
    if now > hard_stop then return 3 end
  end
end
